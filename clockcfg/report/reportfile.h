// The commissioning report as a file: PDF or HTML by the file's extension
// (.pdf; .html or .htm), written whole or not at all through
// desktop::DocumentFile (a failed write is an error, never "saved").
//
// The PDF is A4 in landscape, 15 mm margins, with "第1页／共3页" at the foot
// of every page. Its text is set in a CJK font whose outlines the PDF
// embeds (a subset), so that Chinese reads and copies right on any viewer:
// SimSun or Microsoft YaHei on Windows, AR PL UMing elsewhere. Laying out
// text needs the fonts of a QGuiApplication (the terminal makes one for
// --report, on the offscreen platform where there is no display).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace clockcfg {

enum class ReportFormat { kPdf, kHtml };

// By the extension, in any case; nullopt for any other file.
std::optional<ReportFormat> ReportFormatOf(const QString& path);

// The document rendered on A4 pages.
QByteArray ReportPdf(const QString& html);

// Writes `html` to `path` as its extension asks. The error message naming
// the path, empty when every byte was written and the file closed.
QString WriteReport(const QString& path, const QString& html);

// "已保存报告到调试报告.pdf（/home/user）。"
QString ReportWrittenText(const QString& path);

}  // namespace clockcfg
