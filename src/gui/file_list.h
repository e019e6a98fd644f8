#pragma once
// The file list: one row per source file, in the order added, in the main
// window's list widget. The list widget is the only copy of it.

#include <QString>

class QTreeWidget;

namespace orvanta::filelist {

inline const QString kColumnText = QStringLiteral("PowerPoint File(s)");
inline constexpr int kColumnWidthTwips = 7000;

// The single column header, `widthPx` wide; its edge can be dragged, and the
// list scrolls sideways when the column is wider than the list.
void createColumn(QTreeWidget* list, int widthPx);
// Appends one row holding `path`; duplicates are allowed.
void appendRow(QTreeWidget* list, const QString& path);
int rowCount(const QTreeWidget* list);
// Text of row `index1` (1-based); throws Failure when there is no such row.
QString rowText(const QTreeWidget* list, int index1);
// Removes the selected row; with no row selected nothing happens.
void removeSelectedRow(QTreeWidget* list);

}  // namespace orvanta::filelist
