// The cells of the window's lists (the module list, the plan dialog's rows):
// shown, selectable, never edited in place.
#pragma once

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

}  // namespace clockcfg
