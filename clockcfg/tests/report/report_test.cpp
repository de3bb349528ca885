// The commissioning report: what each row says for each result, hostile
// texts kept as text, the PDF's text and page as a reader sees them
// (pdftotext, pdfinfo), and files that cannot be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "gbk.h"
#include "modulereplies.h"
#include "pdftext.h"
#include "moduleplan.h"
#include "reportfile.h"
#include "reportsheet.h"

namespace clockcfg {
namespace {

using testing::Squeezed;

// Builds the heading every sheet here is checked against. The last field is a 64-character text,
// and the head test looks for it whole; AVeryLongCellIsCut replaces the plan file and computer
// fields to test the cut.
ReportHeading Heading() {
  return {QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5)),
          QStringLiteral("调试电脑"),
          QStringLiteral("1.2.3"),
          {QStringLiteral("eth0（10.0.0.100）")},
          QStringLiteral("一号楼计划表.csv"),
          QString(64, u'a')};
}

// Only names the tests know GBK can encode pass through here, so value() is taken without a check.
QByteArray Gbk(const QString& text) { return desktop::EncodeGbk(text).value(); }

// A run over modules 1..n (ModuleReply) as the run leaves it: each entry
// with `result`; a confirmation stored over the slot where the module
// answered, with IP 10.9.9.9 where it reported other values.
struct MadeRun {
  // Holds one slot per module, in the state the report reads. Slots that were confirmed or
  // mismatched hold the stored confirmation instead of the search reply.
  DeviceTable table;
  // One entry per result passed to MakeRun, in the same order.
  std::vector<PlanEntry> entries;
};

// Stands in for a finished run. It matches a plan against modules 1..n and then forces each found
// entry's result, so that every PlanResult can be shown without any network traffic.
MadeRun MakeRun(const std::vector<PlanResult>& results, const QByteArray& planned_name = Gbk(QStringLiteral("一号楼母钟"))) {
  MadeRun run;
  std::vector<PlanRow> rows;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto n = static_cast<std::uint8_t>(i + 1);
    ConfigFrame f = ModuleReply(n, QByteArrayLiteral("SNTP_MODULE11"));
    run.table.AddDevice(f);
    run.table.SetAdapterOf(n, QStringLiteral("eth0（10.0.0.100）"));
    PlanRow row;
    row.line = n + 1;
    row.mac = ModuleMac(f);
    // Changing the first MAC byte leaves the row matching no module in the table, so MatchPlan
    // itself yields kNotFound.
    if (results[i] == PlanResult::kNotFound) row.mac[0] = 0x0E;  // no such module
    row.name = planned_name;
    row.ip = Ipv4Address{192, 168, 0, static_cast<std::uint8_t>(10 + n)};
    row.gateway = Ipv4Address{192, 168, 0, 1};  // in the new subnet: no warning
    rows.push_back(row);
  }
  // Matching decides which slot each entry points at. The result it picks is then overwritten
  // below for every entry except not-found ones.
  run.entries = MatchPlan(rows, run.table, {});
  for (std::size_t i = 0; i < results.size(); ++i) {
    PlanEntry& e = run.entries[i];
    // A not-found entry has no slot, so it is given no confirmation.
    if (e.result == PlanResult::kNotFound) continue;
    e.result = results[i];
    // Only these two results carry a confirmed third value. The others show just the before and
    // planned values, as the ResultCase IPs show.
    if (e.result == PlanResult::kConfirmed || e.result == PlanResult::kMismatch) {
      ConfigFrame sent{};
      // Builds the same request the run would send for this row, so the confirmation starts from
      // exactly the planned values.
      BuildPlannedRequest(sent, run.table.Slot(e.slot), e.row);
      ConfigFrame confirmed = sent;
      confirmed[offset::kCommand] = ReplyCode(Command::kSetParameters);
      if (e.result == PlanResult::kMismatch) confirmed[offset::kModuleIp + 1] = 9;
      e.differences = ConfirmationDifferences(sent, confirmed, e.row);
      // Replacing the slot's frame is what makes the report's third value come from the module's
      // answer rather than from the plan.
      run.table.StoreReply(e.slot, confirmed);
    }
  }
  return run;
}

// The PDF's text, or its information (pdfinfo), as a reader gets them.
QString ReadBack(const QByteArray& pdf, QString (*tool)(const QString&)) {
  // The folder stays until the function returns, and tool(path) runs before that, so the file
  // exists while it is read.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.pdf"));
  QFile file(path);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // failed open is still reported.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  file.close();
  return tool(path);
}

// Hands pdftotext's reading of the PDF to the text checks.
QString PdfText(const QByteArray& pdf) { return ReadBack(pdf, testing::PdfText); }

// --- Each result, as a row says it ---

struct ResultCase {
  const char* label;
  PlanResult result;
  // The exact text of the result cell, compared as a whole <td> so a longer cell does not match.
  const char16_t* outcome;  // the result cell
  // Holds "before → planned" or "before → planned → confirmed", depending on whether the result
  // stores a confirmation.
  const char16_t* ip;       // the IP address cell
};
// Names each parameter by its label in gtest output, instead of printing raw bytes.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.label; }

class ReportRow : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ReportRow, GivesBeforePlannedConfirmedAndTheResult) {
  const ResultCase& c = GetParam();
  // A single module, so any cell found can only belong to row 1.
  const MadeRun run = MakeRun({c.result});
  const QString html = RunReportHtml(Heading(), run.entries, run.table);
  EXPECT_TRUE(html.contains(QStringLiteral("<td>") + QString::fromUtf16(c.outcome) + QStringLiteral("</td>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<td>") + QString::fromUtf16(c.ip) + QStringLiteral("</td>")))
      << html.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Results, ReportRow,
    ::testing::Values(
        ResultCase{"Confirmed", PlanResult::kConfirmed, u"成功", u"10.0.0.1 → 192.168.0.11 → 192.168.0.11"},
        ResultCase{"Mismatch", PlanResult::kMismatch,
                   u"不一致（IP地址：计划192.168.0.11，模块报告192.9.0.11）",
                   u"10.0.0.1 → 192.168.0.11 → 192.9.0.11"},
        ResultCase{"TimedOut", PlanResult::kTimedOut, u"超时", u"10.0.0.1 → 192.168.0.11"},
        ResultCase{"NotFound", PlanResult::kNotFound, u"未找到", u"? → 192.168.0.11"},
        ResultCase{"DuplicateMac", PlanResult::kDuplicateMac,
                   u"MAC地址重复：多个模块使用00:11:22:33:44:01，无法区分", u"10.0.0.1 → 192.168.0.11"},
        ResultCase{"Unchanged", PlanResult::kUnchanged, u"无变化", u"10.0.0.1 → 192.168.0.11"},
        ResultCase{"Stopped", PlanResult::kStopped, u"已停止", u"10.0.0.1 → 192.168.0.11"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Report, HeadWarningsCountsVersionAndSignatures) {
  // Two confirmed, one timed out and one not found must add up to the counts sentence below:
  // 成功2个，超时1个，未找到1个.
  MadeRun run = MakeRun({PlanResult::kConfirmed, PlanResult::kConfirmed, PlanResult::kTimedOut,
                     PlanResult::kNotFound});
  // A warning added after matching still appears in the warning list, with its plan line and the
  // entry's MAC.
  run.entries[0].warnings << QStringLiteral("IP地址192.168.0.12与模块00:11:22:33:44:02相同。");
  const QString html = RunReportHtml(Heading(), run.entries, run.table);
  // Each text is checked separately, so a failure names the missing piece.
  for (const QString& text :
       {QStringLiteral("<h1 align=\"center\">时钟模块调试报告</h1>"), QStringLiteral("2026-12-18 09:30:05"),
        QStringLiteral("调试电脑"), QStringLiteral("clockcfg 1.2.3"), QStringLiteral("eth0（10.0.0.100）"),
        QStringLiteral("一号楼计划表.csv"), QString(64, u'a'),
        QStringLiteral("00:11:22:33:44:01<br/>V1.03"), QStringLiteral("SNTP_MODULE11 → 一号楼母钟 → 一号楼母钟"),
        QStringLiteral("<li>第2行 00:11:22:33:44:01：IP地址192.168.0.12与模块00:11:22:33:44:02相同。</li>"),
        QStringLiteral("计划表共4行，警告1条。"),
        QStringLiteral("配置结束：成功2个，超时1个，未找到1个，无变化0个，已停止0个。"),
        QStringLiteral("技术人员（签名）"), QStringLiteral("验收人（签名）")})
    EXPECT_TRUE(html.contains(text)) << text.toStdString();
  // A setting the plan leaves alone shows its one value.
  EXPECT_TRUE(html.contains(QStringLiteral("<td>255.255.255.0</td>")));
}

// --- Texts from the network or a file stay text, bounded ---

struct HostileCase {
  const char* label;
  // Raw bytes go straight into the module's name field, exactly as a network reply would carry
  // them.
  QByteArray name;         // GBK bytes as the module sends them
  // The escaped form that must appear in both sheets.
  QString in_html;         // what the sheet holds for it
  // The raw form that must appear in neither sheet.
  QString never;           // what it must never hold
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileName : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileName, IsEscapedAndBoundedInBothSheets) {
  const HostileCase& c = GetParam();
  MadeRun run = MakeRun({PlanResult::kConfirmed}, c.name);
  // Read as Latin-1, the same bytes also land in the adapter cell. The search sheet, which shows
  // no plan names, therefore still carries the hostile text.
  run.table.SetAdapterOf(1, QString::fromLatin1(c.name));
  for (const QString& html : {RunReportHtml(Heading(), run.entries, run.table),
                              SearchReportHtml(Heading(), run.table)}) {
    EXPECT_TRUE(html.contains(c.in_html)) << html.toStdString();
    EXPECT_FALSE(html.contains(c.never)) << html.toStdString();
  }
}

// Ampersand checks that an entity already in the name is escaped again (&amp; → &amp;amp;) instead
// of being passed through. Control bytes are written out as \x escapes.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileName,
    ::testing::Values(
        HostileCase{"Script", "<script>alert(1)</script>", QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;"),
                    QStringLiteral("<script>")},
        HostileCase{"Ampersand", "A&amp;B\"", QStringLiteral("A&amp;amp;B&quot;"), QStringLiteral("A&amp;B\"")},
        HostileCase{"ControlCharacters", "A\x1B[2J\r\nB", QStringLiteral("A\\x1B[2J\\x0D\\x0AB"),
                    QStringLiteral("\x1B")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Report, AVeryLongCellIsCut) {
  // The test uses a mismatch, so the row has all three values next to the long heading cells.
  MadeRun run = MakeRun({PlanResult::kMismatch});
  // A plan file's name of 5000 characters, each with its own place.
  ReportHeading heading = Heading();
  heading.plan_file = QString(5000, u'长');
  // Each '<' turns into four characters once escaped. The cut below is therefore counted in
  // characters of the original text, before escaping.
  heading.computer = QString(300, u'<');
  const QString html = RunReportHtml(heading, run.entries, run.table);
  // A cut cell keeps kMaxReportCellChars − 1 characters and then adds one ellipsis.
  EXPECT_TRUE(html.contains(QString(kMaxReportCellChars - 1, u'长') + u'…'));
  EXPECT_FALSE(html.contains(QString(kMaxReportCellChars, u'长')));
  // The 300 '<' are cut first and escaped afterwards, which gives kMaxReportCellChars − 1
  // repetitions of &lt; before the ellipsis.
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;").repeated(kMaxReportCellChars - 1) + u'…'));
  // The inputs total about 5300 characters, and escaping alone would quadruple the '<' part. The
  // page stays under 20000 only because of the cut.
  EXPECT_LT(html.size(), 20000);
}

TEST(Report, TheSheetOfASearchHasTheModulesAndNoResults) {
  MadeRun run = MakeRun({PlanResult::kConfirmed, PlanResult::kTimedOut});
  ReportHeading heading = Heading();
  // With no plan file, the sheet must not mention a plan at all; see the 计划表 check.
  heading.plan_file.clear();
  const QString html = SearchReportHtml(heading, run.table);
  // Module 2 timed out, so its slot still holds the search reply with 10.0.0.2. Module 1's slot
  // was replaced by its confirmation.
  EXPECT_TRUE(html.contains(QStringLiteral("<td>00:11:22:33:44:02</td><td>V1.03</td><td>SNTP_MODULE11</td>"
                                           "<td>10.0.0.2</td>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("共检测设备2个。")));
  EXPECT_FALSE(html.contains(QStringLiteral("结果")));
  EXPECT_FALSE(html.contains(QStringLiteral("计划表")));
  EXPECT_TRUE(html.contains(QStringLiteral("验收人（签名）")));
}

// --- The PDF as a reader gets it ---

TEST(ReportPdf, ItsTextHasTheChineseNamesTheValuesAndTheResults) {
  // Six rows cover every result except kDuplicateMac, so each result word can be found in the PDF
  // text.
  const MadeRun run = MakeRun({PlanResult::kConfirmed, PlanResult::kMismatch, PlanResult::kTimedOut,
                           PlanResult::kNotFound, PlanResult::kUnchanged, PlanResult::kStopped});
  const QByteArray pdf = ReportPdf(RunReportHtml(Heading(), run.entries, run.table));
  // Runs before the skip, so the page checks still run on Windows.
  testing::ExpectA4Pdf(pdf);
#ifdef _WIN32
  GTEST_SKIP() << "the PDF's text is read with poppler-utils in the Linux run";
#endif
  // Both sides go through Squeezed, so the spacing and line breaks pdftotext puts in do not decide
  // the match.
  const QString text = Squeezed(PdfText(pdf));
  for (const QString& expected :
       {QStringLiteral("时钟模块调试报告"), QStringLiteral("调试电脑"), QStringLiteral("一号楼计划表.csv"),
        QStringLiteral("SNTP_MODULE11→一号楼母钟→一号楼母钟"),
        QStringLiteral("10.0.0.1→192.168.0.11→192.168.0.11"), QStringLiteral("10.0.0.2→192.168.0.12→192.9.0.12"),
        QStringLiteral("成功"), QStringLiteral("不一致"), QStringLiteral("超时"), QStringLiteral("未找到"),
        QStringLiteral("无变化"), QStringLiteral("已停止"), QStringLiteral("V1.03"), QStringLiteral("技术人员"),
        QStringLiteral("验收人"), QStringLiteral("第1页／共")})
    EXPECT_TRUE(text.contains(Squeezed(expected))) << expected.toStdString() << "\n" << text.toStdString();
}

TEST(ReportPdf, PagesAreA4AndNumbered) {
  // 120 rows are more than one page holds, as the Pages check requires.
  std::vector<PlanResult> results(120, PlanResult::kConfirmed);
  const MadeRun run = MakeRun(results);
  const QByteArray pdf = ReportPdf(RunReportHtml(Heading(), run.entries, run.table));
  testing::ExpectA4Pdf(pdf, 2);
#ifdef _WIN32
  GTEST_SKIP() << "the PDF's pages and text are read with poppler-utils in the Linux run";
#endif
  const QString info = ReadBack(pdf, testing::PdfInfo);
  // Requires 841–842 by 595 points, which is A4 on its side. The decimals pdfinfo may print are
  // allowed.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts \\(A4\\)"))))
      << info.toStdString();
  const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
  const int count = pages.captured(1).toInt();
  EXPECT_GT(count, 1);
  const QString raw = PdfText(pdf);
  const QString text = Squeezed(raw);
  // The footer counts pages, so the first page reads 第1页／共N页.
  EXPECT_TRUE(text.contains(QStringLiteral("第1页／共%1页").arg(count)));
  // The last page carries the same number twice, for example 第3页／共3页.
  EXPECT_TRUE(text.contains(QStringLiteral("第%1页／共%1页").arg(count)));
  // Every module's row is there once, none lost or cut in two at a page
  // break: a row's MAC and its result are on one page.
  const QStringList pages_text = raw.split(u'\f', Qt::SkipEmptyParts);
  ASSERT_EQ(pages_text.size(), count);
  for (int n = 1; n <= 120; ++n) {
    // Two hex digits in upper case: module 120 gives 00:11:22:33:44:78, and module 10 gives
    // 00:11:22:33:44:0A.
    const QString mac = QStringLiteral("00:11:22:33:44:%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(text.count(mac), 1) << n;
    for (const QString& page : pages_text) {
      if (page.contains(mac)) {
        // Every row here is a success, so a page holding a MAC without 成功 means that row was split
        // across a page break.
        EXPECT_TRUE(page.contains(QStringLiteral("成功"))) << n;
      }
    }
  }
  // Each page that goes on with the modules' table starts with its header.
  for (int p = 0; p < count; ++p) {
    // Only pages that carry module rows need the header.
    if (pages_text[p].contains(QStringLiteral("00:11:22:33:44:"))) {
      EXPECT_TRUE(Squeezed(pages_text[p]).contains(QStringLiteral("MAC地址／模块版本"))) << "page " << p + 1;
    }
  }
}

// --- Writing ---

struct WriteCase {
  const char* label;
  // Relative to the temporary folder. It may name a missing folder, a file, or a folder that
  // already exists.
  const char* file;  // inside a fresh folder
  bool written;
  // The leading text the error must start with. It is unused when written is true.
  const char16_t* error_start;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

class ReportWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ReportWrite, WritesWholeOrTellsWhy) {
  const WriteCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder named like a report file, so writing to that path must fail.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));  // a folder where a file is named
  // A plain file that the FileAsFolder case treats as a folder.
  QFile plain(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const MadeRun run = MakeRun({PlanResult::kConfirmed});
  const QString path = dir.filePath(QString::fromUtf8(c.file));
  // An empty error means the file was written. Otherwise the text explains why it was not.
  const QString error = WriteReport(path, RunReportHtml(Heading(), run.entries, run.table));
  if (c.written) {
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The kind is chosen by extension, ignoring case, so R.PDF gets PDF bytes. Any other accepted
    // extension gets the HTML text.
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? bytes.startsWith("%PDF-")
                                                      : bytes.contains("时钟模块调试报告</h1>"));
    // The confirmation names the file, then its folder in native separators.
    EXPECT_EQ(ReportWrittenText(path),
              QStringLiteral("已保存报告到%1（%2）。")
                  .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(dir.path())));
  } else {
    EXPECT_TRUE(error.startsWith(QString::fromUtf16(c.error_start))) << error.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // A failed write leaves no file behind at the path.
    EXPECT_FALSE(QFileInfo(path).isFile());
  }
}

// Only .pdf, .html and .htm are written. Any other extension fails with a different leading text
// than a path that cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Files, ReportWrite,
    ::testing::Values(
        WriteCase{"Pdf", "调试报告.pdf", true, u""},
        WriteCase{"PdfUpperCase", "R.PDF", true, u""},
        WriteCase{"Html", "r.html", true, u""},
        WriteCase{"Htm", "r.htm", true, u""},
        WriteCase{"MissingFolder", "missing/r.pdf", false, u"无法写入文件"},
        WriteCase{"FileAsFolder", "plain/r.pdf", false, u"无法写入文件"},
        WriteCase{"FolderAsFile", "folder.pdf", false, u"无法写入文件"},
        WriteCase{"OtherExtension", "r.txt", false, u"无法写入报告"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace clockcfg

int main(int argc, char** argv) {
  // Offscreen is used only if no platform was chosen, so a run can still pick another one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's text and PDF rendering need a QGuiApplication to exist before any test builds a sheet.
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
