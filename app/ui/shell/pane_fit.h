#pragma once
#include "core/export.h"

// The panes of the main window's row and their limits, in logical pixels. The reading pane has no
// stored width: it takes the rest, and its minimum counts only when the row is fitted.
struct PaneLimits {
    const char *name; // the settings name of the pane's width
    int preferred;
    int minimum;
    int maximum;
};
inline constexpr PaneLimits kSidebarPane{"sidebar", 250, 224, 360};
inline constexpr PaneLimits kListPane{"list", 400, 280, 640};
inline constexpr PaneLimits kAssistantPane{"ai", 400, 320, 560};
inline constexpr int kReaderMinimum = 380;
inline constexpr int kSplitterWidth = 7;

// What the row is fitted from: the width available, which panes are shown and the wanted widths
// (already within their limits).
struct PaneRowInput {
    double available = 0;
    bool sidebarShown = true;
    bool assistantOpen = false;
    double sidebar = kSidebarPane.preferred;
    double list = kListPane.preferred;
    double assistant = kAssistantPane.preferred;
};

// The widths the row is laid out with. sidebar is 0 while the sidebar is hidden; the assistant is
// docked (a pane of the row with its splitter) or floating (over the row's right end, assistant
// wide), or neither while closed.
struct PaneRowFit {
    double sidebar = 0;
    double list = 0;
    double reader = 0;
    double assistant = 0;
    bool assistantDocked = false;
    bool assistantFloating = false;
};

// Fits the row into the available width: the list gives way first (not below its minimum), then
// the sidebar (not below its own); the assistant docks only where every pane keeps its width
// beside it, else it floats. The reading pane takes what is left, down to nothing. The wanted
// widths themselves are not changed.
TOLVI_EXPORT PaneRowFit fitPanes(const PaneRowInput &input);
