#include "file_list.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "error_trap.h"

namespace orvanta::filelist {

void createColumn(QTreeWidget* list, int widthPx) {
  list->setColumnCount(1);
  list->setHeaderLabels({kColumnText});
  // The column keeps its designed width instead of filling the list, and the
  // user drags its edge to the right to read long paths, scrolling the list
  // sideways once the column is wider than the list.
  QHeaderView* header = list->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Interactive);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A path cut short loses its end, as in the designed list, never its middle.
  list->setTextElideMode(Qt::ElideRight);
  list->setColumnWidth(0, widthPx);
}

void appendRow(QTreeWidget* list, const QString& path) {
  auto* item = new QTreeWidgetItem(QStringList{path});
  // Rows are never edited or dragged; they only carry their path.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  list->addTopLevelItem(item);
}

int rowCount(const QTreeWidget* list) { return list->topLevelItemCount(); }

QString rowText(const QTreeWidget* list, int index1) {
  QTreeWidgetItem* item = list->topLevelItem(index1 - 1);
  if (!item) throw Failure("Index out of bounds");
  return item->text(0);
}

void removeSelectedRow(QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return;
  const int index = list->indexOfTopLevelItem(selected.front());
  if (index < 0) return;
  delete list->takeTopLevelItem(index);
}

}  // namespace orvanta::filelist
