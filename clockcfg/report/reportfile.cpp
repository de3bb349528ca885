#include "reportfile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "documentfile.h"
#include "reportsheet.h"

namespace clockcfg {
namespace {

// Fonts whose glyphs the PDF embeds as TrueType subsets (the text stays
// text: it can be searched and copied), Chinese first.
QStringList ReportFamilies() {
#ifdef _WIN32
  return {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Microsoft YaHei"),
          QStringLiteral("微软雅黑")};
#else
  return {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN"),
          QStringLiteral("Noto Sans CJK SC")};
#endif
}

constexpr int kResolution = 300;  // dots per inch of the PDF's layout
constexpr qreal kMarginMm = 15;

}  // namespace

std::optional<ReportFormat> ReportFormatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("pdf")) return ReportFormat::kPdf;
  if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return ReportFormat::kHtml;
  return std::nullopt;
}

namespace {

// How far above a table its repeated header starts, in the layout's dots:
// its top border lies there, above the frame.
constexpr qreal kAboveTable = 12;

// A table's header rows, as laid out on the long page: from the table's top
// to the break below its last header row (`body`); the table ends at `end`.
// A page that starts inside the table's body begins with this band again.
struct HeaderBand {
  qreal top, body, end;
};

// Where pages may end in `doc`, laid out as one long page, and the header
// bands of its tables.
struct LongPage {
  // Above each paragraph outside a table, and between two rows of a table
  // (halfway between the lowest line of one row and the highest of the
  // next), so that no row is ever cut in two. In order, the document's end
  // last.
  std::vector<qreal> breaks;
  std::vector<HeaderBand> headers;

  // The band a page starting at `y` begins with, if it starts in a body.
  std::optional<HeaderBand> HeaderAt(qreal y) const {
    for (const HeaderBand& h : headers)
      if (y >= h.body && y < h.end) return h;
    return std::nullopt;
  }
};

LongPage LayOutLongPage(const QTextDocument& doc) {
  QAbstractTextDocumentLayout* layout = doc.documentLayout();
  LongPage page;
  struct Row {
    qreal top, bottom;
  };
  std::map<std::pair<const QTextTable*, int>, Row> rows;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QRectF rect = layout->blockBoundingRect(block);
    const QTextCursor cursor(block);
    if (const QTextTable* table = cursor.currentTable()) {
      auto [at, fresh] = rows.try_emplace({table, table->cellAt(cursor).row()}, Row{rect.top(), rect.bottom()});
      at->second.top = std::min(at->second.top, rect.top());
      at->second.bottom = std::max(at->second.bottom, rect.bottom());
    } else {
      page.breaks.push_back(rect.top());
    }
  }
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    auto* table = const_cast<QTextTable*>(it->first.first);
    const auto previous = it == rows.begin() ? rows.end() : std::prev(it);
    if (previous != rows.end() && previous->first.first == it->first.first) {
      const qreal between = (previous->second.bottom + it->second.top) / 2;
      page.breaks.push_back(between);
      if (it->first.second == table->format().headerRowCount()) {
        const QRectF frame = layout->frameBoundingRect(table);
        page.headers.push_back({frame.top(), between, frame.bottom()});
      }
    } else {
      page.breaks.push_back(layout->frameBoundingRect(table).top());
    }
  }
  page.breaks.push_back(doc.size().height());
  std::sort(page.breaks.begin(), page.breaks.end());
  return page;
}

// One page: [top, bottom) of the long page, after the header band it
// begins with, if any.
struct PagePiece {
  qreal top, bottom;
  std::optional<HeaderBand> header;
};

// The pages, each as full as the breaks allow within `height`, less its
// header band; a piece taller than a page is cut at the page's height.
std::vector<PagePiece> Pages(const LongPage& long_page, qreal height) {
  std::vector<PagePiece> pages;
  qreal top = 0;
  qreal last_fit = 0;
  std::optional<HeaderBand> header;
  const auto room = [&] { return header ? height - (header->body - header->top + kAboveTable) : height; };
  for (const qreal b : long_page.breaks) {
    while (b - top > room()) {
      const qreal bottom = last_fit > top ? last_fit : top + room();
      pages.push_back({top, bottom, header});
      top = bottom;
      header = long_page.HeaderAt(top);
      // A header band as tall as the page leaves no room: none then.
      if (room() <= 0) header.reset();
    }
    last_fit = b;
  }
  if (long_page.breaks.back() > top || pages.empty()) pages.push_back({top, long_page.breaks.back(), header});
  return pages;
}

// Draws [top, bottom) of the long page at `at` on the page.
void DrawPiece(QPainter& painter, const QTextDocument& doc, qreal top, qreal bottom, qreal at, qreal width) {
  painter.save();
  painter.translate(0, at - top);
  QAbstractTextDocumentLayout::PaintContext context;
  // Inside the breaks: the lines of the pieces before and after never touch
  // it, so none is drawn (hidden text would still be text).
  context.clip = QRectF(0, top + 1, width, bottom - top - 2);
  painter.setClipRect(QRectF(0, top, width, bottom - top));
  doc.documentLayout()->draw(&painter, context);
  painter.restore();
}

}  // namespace

QByteArray ReportPdf(const QString& html) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    writer.setTitle(ReportTitle());
    writer.setCreator(QStringLiteral("clockcfg"));

    QFont font;
    font.setFamilies(ReportFamilies());
    font.setPointSizeF(8);
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    doc.setTextWidth(writer.width());  // one long page, cut below

    // The foot of each page holds its number.
    QPainter painter(&writer);
    painter.setFont(font);
    const qreal foot = std::ceil(painter.fontMetrics().height() * 2.0);
    const qreal body = writer.height() - foot;
    const auto pages = Pages(LayOutLongPage(doc), body);
    for (std::size_t page = 0; page < pages.size(); ++page) {
      if (page > 0) writer.newPage();
      const PagePiece& piece = pages[page];
      qreal at = 0;
      if (piece.header) {
        const qreal from = piece.header->top - kAboveTable;
        DrawPiece(painter, doc, from, piece.header->body, 0, writer.width());
        at = piece.header->body - from;
      }
      DrawPiece(painter, doc, piece.top, piece.bottom, at, writer.width());
      painter.drawText(QRectF(0, body, writer.width(), foot), Qt::AlignHCenter | Qt::AlignBottom,
                       QStringLiteral("第%1页／共%2页").arg(page + 1).arg(pages.size()));
    }
  }
  return bytes;
}

QString WriteReport(const QString& path, const QString& html) {
  const std::optional<ReportFormat> format = ReportFormatOf(path);
  if (!format)
    return QStringLiteral("无法写入报告“%1”：报告文件名须以.pdf或.html结尾。").arg(path);
  return desktop::WriteDocumentFile(path, *format == ReportFormat::kPdf ? ReportPdf(html) : html.toUtf8());
}

QString ReportWrittenText(const QString& path) {
  const QFileInfo file(path);
  return QStringLiteral("已保存报告到%1（%2）。")
      .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

}  // namespace clockcfg
