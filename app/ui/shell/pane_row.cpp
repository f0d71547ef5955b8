#include "ui/shell/pane_row.h"

#include "state/app_state.h"
#include "ui/shell/pane_splitter.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elevation_shadow.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The shadow a floating panel casts at elevation 12, on every side of it (the row clips what
// falls beyond its own edges). Drawn from a short box once per width and brightness, with the
// middle row stretched: the edges along the panel's height are all alike.
class FloatShadow : public QWidget {
public:
    static constexpr int kMargin = kElevationShadowMargin;
    explicit FloatShadow(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("assistant-shadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = themeOf(this);
        const int boxWidth = width() - 2 * kMargin;
        if (boxWidth <= 0)
            return;
        if (image_.isNull() || image_.width() != width() || dark_ != theme.dark()) {
            dark_ = theme.dark();
            image_ = elevationShadow(QSize(boxWidth, kSlice), theme.colors.shadow, dark_ ? 3.0 : 1.0);
        }
        QPainter painter(this);
        const int half = image_.height() / 2;
        if (height() < image_.height()) {
            painter.drawImage(rect(), image_);
        } else {
            painter.drawImage(QPoint(0, 0), image_, QRect(0, 0, width(), half));
            painter.drawImage(QRect(0, half, width(), height() - 2 * half), image_, QRect(0, half, width(), 1));
            painter.drawImage(QPoint(0, height() - half), image_, QRect(0, image_.height() - half, width(), half));
        }
        // A dark surface hardly shows a shadow: a hairline at the panel's edge, as the splitters
        // draw theirs, tells the panel from the pane under it.
        painter.fillRect(QRect(kMargin - 1, 0, 1, height()), Theme::alpha(theme.colors.outlineVariant, 0.6));
    }

private:
    static constexpr int kSlice = 4 * kMargin; // far longer than the soft edge at each end
    QImage image_;
    bool dark_ = false;
};

} // namespace

double PaneRow::Pane::wanted() const
{
    const double w = override ? *override : double(stored);
    return std::clamp(w, double(limits.minimum), double(limits.maximum));
}

PaneRow::PaneRow(AppState &state, PaneFactory sidebar, QWidget *list, QWidget *reader, PaneFactory assistant,
                 QWidget *parent)
    : QWidget(parent), state_(state), makeSidebar_(std::move(sidebar)), makeAssistant_(std::move(assistant)), list_(list),
      reader_(reader)
{
    for (QWidget *pane : {list_, reader_})
        pane->setParent(this);
    // The assistant sits in a host of its own that paints the surface under it, as it may lie
    // over the reading pane.
    assistantHost_ = new QWidget(this);
    assistantHost_->setObjectName(QStringLiteral("assistant-host"));
    assistantHost_->setAttribute(Qt::WA_StyledBackground);
    auto *hostLayout = new QVBoxLayout(assistantHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    assistantHost_->hide();
    floatShadow_ = new FloatShadow(this);
    sidebarSplitter_ = makeSplitter(QStringLiteral("splitter-sidebar"), sidebarPane_, 1, [this] { return fit_.sidebar; });
    listSplitter_ = makeSplitter(QStringLiteral("splitter-list"), listPane_, 1, [this] { return fit_.list; });
    assistantSplitter_ = makeSplitter(QStringLiteral("splitter-ai"), assistantPane_, -1,
                                      [this] { return assistantPane_.wanted(); });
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
        // Its expanded accounts go with it. Later: the sidebar's own hide button may be what
        // asked, and it is still in its click.
        sidebar_->hide();
        sidebar_->deleteLater();
        sidebar_ = nullptr;
    }
    if (assistantOpen_ && !assistant_) {
        assistant_ = makeAssistant_(assistantHost_);
        assistantHost_->layout()->addWidget(assistant_);
    } else if (!assistantOpen_ && assistant_) {
        // The keys of the window act while the focus is inside the screen: it stays there.
        if (assistant_->isAncestorOf(QApplication::focusWidget()) && parentWidget())
            parentWidget()->setFocus(Qt::OtherFocusReason);
        // Later, as the panel's own close button may be what asked.
        assistant_->hide();
        assistant_->deleteLater();
        assistant_ = nullptr;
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
    assistantHost_->setVisible(assistantOpen_);
    floatShadow_->setVisible(fit_.assistantFloating);
    if (fit_.assistantDocked) {
        place(assistantSplitter_, kSplitterWidth);
        place(assistantHost_, fit_.assistant);
    } else if (fit_.assistantFloating) {
        // Over the right end of the row, raised above it with its shadow.
        const int w = int(std::lround(fit_.assistant));
        assistantHost_->setGeometry(width() - w, 0, w, h);
        const int m = FloatShadow::kMargin;
        floatShadow_->setGeometry(QRect(width() - w, 0, w, h).adjusted(-m, -m, m, m));
        floatShadow_->raise();
        assistantHost_->raise();
    }
}
