#pragma once

#include <QStyledItemDelegate>

// Paints the cell borders of a report-style list: the tree view draws no grid of its own.
class GridLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
