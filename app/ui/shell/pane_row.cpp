#include "ui/shell/pane_row.h"

#include "state/app_state.h"
#include "ui/shell/pane_splitter.h"
#include "ui/theme/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

double PaneRow::Pane::wanted() const
{
    const double w = override ? *override : double(stored);
    return std::clamp(w, double(limits.minimum), double(limits.maximum));
}

PaneRow::PaneRow(AppState &state, SidebarFactory sidebar, QWidget *list, QWidget *reader, QWidget *assistant,
                 QWidget *parent)
    : QWidget(parent), state_(state), makeSidebar_(std::move(sidebar)), list_(list), reader_(reader),
      assistant_(assistant)
{
    for (QWidget *pane : {list_, reader_, assistant_})
        pane->setParent(this);
    sidebarSplitter_ = makeSplitter(QStringLiteral("splitter-sidebar"), sidebarPane_, 1, [this] { return fit_.sidebar; });
    listSplitter_ = makeSplitter(QStringLiteral("splitter-list"), listPane_, 1, [this] { return fit_.list; });
    assistantSplitter_ = makeSplitter(QStringLiteral("splitter-ai"), assistantPane_, -1,
                                      [this] { return assistantPane_.wanted(); });
    // The floating assistant lies above the row with a shadow; docked it casts none.
    auto *shadow = new QGraphicsDropShadowEffect(assistant_);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setEnabled(false);
    assistant_->setGraphicsEffect(shadow);
    refresh();
}

PaneRow::~PaneRow() = default;

PaneSplitter *PaneRow::makeSplitter(const QString &key, Pane &pane, double sign, std::function<double()> current)
{
    PaneSplitter::Callbacks callbacks;
    callbacks.dragged = [this, &pane, sign, current](double dx) {
        const double from = pane.override ? *pane.override : current();
        pane.override = std::clamp(from + sign * dx, double(pane.limits.minimum), double(pane.limits.maximum));
        relayout();
    };
    callbacks.dragEnded = [this, &pane] {
        if (pane.override)
            store(pane);
    };
    callbacks.doubleTapped = [this, &pane] {
        pane.override = double(pane.limits.preferred);
        store(pane);
        relayout();
    };
    return new PaneSplitter(key, std::move(callbacks), this);
}

void PaneRow::store(Pane &pane)
{
    state_.settings().setPaneWidth(QString::fromLatin1(pane.limits.name), *pane.override);
    pane.stored = int(std::lround(*pane.override));
}

PaneSplitter *PaneRow::splitter(const QString &key) const
{
    for (PaneSplitter *s : {sidebarSplitter_, listSplitter_, assistantSplitter_})
        if (s->objectName() == key)
            return s;
    return nullptr;
}

void PaneRow::refresh()
{
    WindowSettings &settings = state_.settings();
    for (Pane *pane : {&sidebarPane_, &listPane_, &assistantPane_})
        pane->stored = settings.paneWidth(QString::fromLatin1(pane->limits.name), pane->limits.preferred);
    sidebarShown_ = !settings.sidebarHidden();
    assistantOpen_ = state_.assistant().assistantOpen();
    if (sidebarShown_ && !sidebar_) {
        sidebar_ = makeSidebar_(this);
        sidebar_->show();
    } else if (!sidebarShown_ && sidebar_) {
        delete sidebar_; // its expanded accounts go with it
        sidebar_ = nullptr;
    }
    relayout();
}

void PaneRow::resizeEvent(QResizeEvent *)
{
    relayout();
}

void PaneRow::relayout()
{
    PaneRowInput input;
    input.available = width();
    input.sidebarShown = sidebarShown_;
    input.assistantOpen = assistantOpen_;
    input.sidebar = sidebarPane_.wanted();
    input.list = listPane_.wanted();
    input.assistant = assistantPane_.wanted();
    fit_ = fitPanes(input);

    const int h = height();
    double x = 0;
    const auto place = [&](QWidget *widget, double w) {
        const int left = int(std::lround(x));
        const int right = int(std::lround(x + w));
        widget->setGeometry(left, 0, std::max(0, right - left), h);
        x += w;
    };
    sidebarSplitter_->setVisible(sidebarShown_);
    if (sidebar_) {
        place(sidebar_, fit_.sidebar);
        place(sidebarSplitter_, kSplitterWidth);
    }
    place(list_, fit_.list);
    place(listSplitter_, kSplitterWidth);
    place(reader_, fit_.reader);
    assistantSplitter_->setVisible(fit_.assistantDocked);
    assistant_->setVisible(assistantOpen_);
    assistant_->graphicsEffect()->setEnabled(fit_.assistantFloating);
    if (fit_.assistantDocked) {
        place(assistantSplitter_, kSplitterWidth);
        place(assistant_, fit_.assistant);
    } else if (fit_.assistantFloating) {
        const int w = int(std::lround(fit_.assistant));
        assistant_->setGeometry(width() - w, 0, w, h);
        if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(assistant_->graphicsEffect()))
            shadow->setColor(Theme::alpha(themeOf(this).colors.shadow, 0.35));
        assistant_->raise();
    }
}
