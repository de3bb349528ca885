// The cells of the window's lists (the module list, the plan and series
// dialogs' rows): shown, selectable, never edited in place.
#pragma once

#include <QHeaderView>
#include <QIcon>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace clockcfg {

// The item at `row`, `column` of `table`, made read-only on first use.
inline QTableWidgetItem* ReadOnlyCell(QTableWidget* table, int row, int column) {
  QTableWidgetItem* item = table->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, column, item);
  }
  return item;
}

// A list of rows to read: no row numbers, never edited, a whole row
// selected at a time, one Tab stop (the arrows move inside), no wrapping.
inline void MakeRowList(QTableWidget* table) {
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
}

// The first cell of a row with warnings: `icon` as its marker, the
// warnings as its tooltip, and what a screen reader says for it
// ("<spoken>，警告：<warnings>"), so that the row is heard as one with a
// warning. No warnings: none of these.
inline void MarkWarnings(QTableWidgetItem* item, const QStringList& warnings, const QIcon& icon,
                         const QString& spoken) {
  item->setIcon(warnings.isEmpty() ? QIcon() : icon);
  item->setToolTip(warnings.join(u'\n'));
  item->setData(Qt::AccessibleTextRole,
                warnings.isEmpty() ? QVariant()
                                   : QVariant(QStringLiteral("%1，警告：%2").arg(spoken, warnings.join(QString()))));
}

}  // namespace clockcfg
