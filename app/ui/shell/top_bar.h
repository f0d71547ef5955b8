#pragma once
#include "core/export.h"

#include <QWidget>

class AppState;
class QLineEdit;
class WindowServices;

// The bar above the panes: the sidebar's show button while it is hidden, the global search
// field, and the sync, palette and assistant buttons.
class TOLVI_EXPORT TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~TopBar() override;

    QLineEdit *searchField() const { return search_; }
    // Ctrl+F: the keyboard focus goes to the search field.
    void focusSearch();

private:
    AppState &state_;
    WindowServices &services_;
    QLineEdit *search_ = nullptr;
};
