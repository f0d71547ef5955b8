#pragma once
#include "core/export.h"
#include "ui/sidebar/sidebar_view_model.h"

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

// Where the parts of one sidebar row lie; empty rects for the parts the row does not show.
struct SidebarRowGeometry {
    QRect background; // the rounded area of a selected or hovered row
    QRect chevron;    // account headers
    QRect dot;        // account headers: the account's colour
    QRect icon;
    QRect label;
    QRect warning;    // account headers with a warning
    QRect count;
};

// Paints every kind of sidebar row (headings, smart views and folders, account headers, archive
// headings). Holds no data; what it paints comes from the model.
class TOLVI_EXPORT SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The rows' heights at the type scale's sizes; rowHeight grows them with their fonts.
    static constexpr int kNavHeight = 34;     // 7 + 20 + 7
    static constexpr int kHeadingHeight = 34;
    static constexpr int kAccountHeight = 36;
    static constexpr int kArchiveHeight = 30;
    static constexpr int kIconSize = 18;

    explicit SidebarDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    SidebarRowGeometry geometry(const QRect &rect, const SidebarRow &row) const;
    // The font of a row's label.
    QFont labelFont(const SidebarRow &row) const;
    int rowHeight(const SidebarRow &row) const;

private:
    QFont headingFont_;
    QFont countFont_;
    QFont archiveFont_;
};
