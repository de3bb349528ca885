// A PDF as its reader gets it, through poppler-utils: the text (pdftotext,
// in the order it is drawn, so that each cell of a table comes whole) or
// the document's information (pdfinfo: pages, page size).
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace clockcfg::testing {

inline QString PopplerOutput(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << tool.toStdString() << " (poppler-utils) is needed";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString PdfText(const QString& path) {
  return PopplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                     QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

inline QString PdfInfo(const QString& path) { return PopplerOutput(QStringLiteral("pdfinfo"), {path}); }

// poppler-utils are Linux programs: a test built for Windows checks what the
// PDF's bytes show (a PDF of A4 pages, how many) and leaves its text to the
// Linux run of the same test.
inline void ExpectA4Pdf(const QByteArray& pdf, int at_least_pages = 1) {
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  static const QRegularExpression kMediaBox(QStringLiteral("/MediaBox \\[0 0 (84[12]|59[45])(\\.\\d+)? (84[12]|59[45])(\\.\\d+)?\\]"));
  EXPECT_TRUE(kMediaBox.match(QString::fromLatin1(pdf)).hasMatch()) << "no A4 page";
  EXPECT_GE(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))), at_least_pages);
}

// Without whitespace: a cell of a table may wrap anywhere.
inline QString Squeezed(QString text) {
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  return text.remove(kSpace);
}

}  // namespace clockcfg::testing
