#pragma once
#include "core/export.h"

#include <QColor>
#include <QHash>
#include <QSize>
#include <QString>

// The last pass before a normalised mail goes to QTextDocument, for what its HTML subset cannot
// show as a browser would: elements a browser would not show (display:none, visibility:hidden,
// opacity:0, the hidden attribute, scripts, frames and embedded objects) are removed; table and
// cell widths become width attributes clamped to the room they have; auto margins of tables
// become their alignment; images get width and height attributes that fit the room (from
// their attributes, their style, their own size for data: images or the sizes given for images
// already fetched); fractional pixel font sizes are rounded (QTextDocument drops them); image
// sources and background attributes other than cid:, data:, http: and https: are dropped; a
// page wrapper around the whole mail is taken out (FittedHtml::page). First of all, the tables and
// the runs of text are bounded for layout (render/layout_bounds.h).
//
// A pure function, run on the worker pool with the normaliser. Widths are in pixels.
struct FitOptions {
    int width = 600;
    // Sizes of remote images already fetched, by their source text.
    QHash<QString, QSize> imageSizes;
};

struct FittedHtml {
    QString html;
    // The background of a page wrapper taken out of the body (a table of one cell around the
    // whole mail, which QTextDocument lays out slowly): the view paints it behind the body.
    // Invalid when there was none.
    QColor page;
};

TOLVI_EXPORT FittedHtml fitForTextDocument(const QString &html, const FitOptions &options);
