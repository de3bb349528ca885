// Text to a console goes as UTF-16, to a file as UTF-8, to a pipe in the
// console's code page (UTF-8 without a console); the CSV document keeps its
// bytes to a file and loses only its mark on a console or a pipe.
#include "standardstreams.h"

#include <gtest/gtest.h>

#include <QTextStream>

#include "fakes.h"

namespace desktop {
namespace {

struct TextCase {
  const char* name;
  StreamKind kind;
  bool crlf;
  const char16_t* text;
  const char16_t* console;  // what the console got
  const char* bytes;        // what the file or pipe got
};

const TextCase kTextCases[] = {
    {"a console gets the text itself", StreamKind::kConsole, true, u"检索完成\n", u"检索完成\n", ""},
    {"a file on Windows gets UTF-8 with CRLF", StreamKind::kBytes, true, u"共检测设备3个。\nx\n", u"",
     "\xE5\x85\xB1\xE6\xA3\x80\xE6\xB5\x8B\xE8\xAE\xBE\xE5\xA4\x87" "3\xE4\xB8\xAA\xE3\x80\x82\r\nx\r\n"},
    {"a line already ended by CRLF keeps one CR", StreamKind::kBytes, true, u"a\r\nb\n", u"", "a\r\nb\r\n"},
    {"Linux keeps LF", StreamKind::kBytes, false, u"a\nb\n", u"", "a\nb\n"},
    {"no stream takes nothing", StreamKind::kNone, true, u"a\n", u"", ""},
    {"a pipe gets the console's code page with CRLF", StreamKind::kPipe, true, u"caf\u00e9 钟\n", u"",
     "caf\xE9 ?\r\n"},
};

TEST(StandardStreams, TextByWhatTheStreamLeadsTo) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    FakeStream stream(c.kind, c.crlf);
    EXPECT_TRUE(WriteText(stream, QString::fromUtf16(c.text)));
    EXPECT_EQ(stream.console, QString::fromUtf16(c.console));
    EXPECT_EQ(stream.bytes, QByteArray(c.bytes));
  }
}

TEST(StandardStreams, APipeWithoutAConsoleGetsUtf8) {
  FakeStream pipe(StreamKind::kPipe);
  pipe.pipe_code_page = false;
  EXPECT_TRUE(WriteText(pipe, u"钟\n"));
  EXPECT_EQ(pipe.bytes, QByteArray("\xE9\x92\x9F\r\n"));
}

TEST(StandardStreams, DocumentKeepsItsBytesAndShowsNoMarkOnAConsole) {
  const QByteArray csv = "\xEF\xBB\xBF\xE6\xA8\xA1\xE5\x9D\x97\xE5\x90\x8D,IP\r\nA,1\r\n";  // "\uFEFF模块名,IP"
  FakeStream file(StreamKind::kBytes);
  EXPECT_TRUE(WriteDocument(file, csv));
  EXPECT_EQ(file.bytes, csv);  // the same bytes as the file: no CRLF doubled, mark kept
  EXPECT_TRUE(file.console.isEmpty());

  // A pipe reads it as any text: no mark, the pipe's code page.
  FakeStream pipe(StreamKind::kPipe);
  pipe.pipe_code_page = false;
  EXPECT_TRUE(WriteDocument(pipe, csv));
  EXPECT_EQ(pipe.bytes, csv.mid(3));

  FakeStream console(StreamKind::kConsole);
  EXPECT_TRUE(WriteDocument(console, csv));
  EXPECT_EQ(console.console, QStringLiteral("模块名,IP\r\nA,1\r\n"));
  EXPECT_TRUE(console.bytes.isEmpty());

  FakeStream none(StreamKind::kNone);
  EXPECT_TRUE(WriteDocument(none, csv));
  EXPECT_TRUE(none.bytes.isEmpty() && none.console.isEmpty());
}

TEST(StandardStreams, DeviceDecodesACharacterSplitBetweenWrites) {
  FakeStream console(StreamKind::kConsole);
  StreamDevice device(console);
  const QByteArray text = QStringLiteral("校时").toUtf8();
  device.write(text.left(4));  // the first character and one byte of the second
  device.write(text.mid(4));
  EXPECT_EQ(console.console, QStringLiteral("校时"));
  {
    QTextStream out(&device);
    out << QStringLiteral("，共") << 3 << Qt::endl;
  }
  EXPECT_EQ(console.console, QStringLiteral("校时，共3\n"));
}

#ifdef _WIN32
// What a pipe carries in each console code page a technician meets.
TEST(StandardStreams, CodePagesOfAPipe) {
  struct Case {
    unsigned code_page;
    const char16_t* text;
    const char* bytes;
  };
  const Case cases[] = {
      {936, u"钟 A", "\xD6\xD3 A"},                   // Chinese Windows: GBK
      {65001, u"钟", "\xE9\x92\x9F"},                // chcp 65001: UTF-8
      {0, u"钟", "\xE9\x92\x9F"},                    // no console: UTF-8
      {437, u"\u00e9钟", "\x82?"},                    // US English: what it lacks is "?"
      {437, u"\u00a9\uff02", "??"},                    // no look-alikes ("c", a quote)
  };
  for (const Case& c : cases)
    EXPECT_EQ(EncodeInCodePage(QStringView(c.text), c.code_page), QByteArray(c.bytes)) << c.code_page;
}
#endif

}  // namespace
}  // namespace desktop
