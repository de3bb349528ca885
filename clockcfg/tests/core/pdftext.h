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

// Without whitespace: a cell of a table may wrap anywhere.
inline QString Squeezed(QString text) {
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  return text.remove(kSpace);
}

}  // namespace clockcfg::testing
