/*
 * Shows the state of one import job as a clickable item in a row: a ring or an icon, then a short
 * text. The widget keeps no import state of its own: one refresh reads the job afresh and sets
 * every part from it. That refresh runs at construction, on the job's change signal, and on a
 * palette or parent change.
 */
#include "ui/shell/import_status.h"

#include "core/async.h"
#include "state/outlook_import_job.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/window_services.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kIcon = 14;

} // namespace

ImportStatus::ImportStatus(OutlookImportJob &job, WindowServices &services, QWidget *parent)
    : ContentButton(parent), job_(job), services_(services), ring_(new BusySpinner(kIcon, this)), icon_(new QLabel(this)),
      text_(new QLabel(this))
{
    setObjectName(QStringLiteral("status-import"));
    ring_->setObjectName(QStringLiteral("status-import-ring"));
    icon_->setObjectName(QStringLiteral("status-import-icon"));
    icon_->setFixedSize(kIcon, kIcon);
    text_->setObjectName(QStringLiteral("status-import-text"));
    text_->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(5);
    row->addWidget(ring_);
    row->addWidget(icon_);
    row->addWidget(text_);
    connect(&job_, &OutlookImportJob::changed, this, &ImportStatus::refresh);
    connect(this, &ImportStatus::clicked, this,
            [this] { fireAndForget(services_.showOutlookImportDialog(this), QStringLiteral("İçe aktarma")); });
    refresh();
}

void ImportStatus::refresh()
{
    setVisible(job_.active());
    const ThemeColors &c = themeOf(this).colors;
    const bool running = job_.running();
    // An error counts only once the job has stopped: running with an error held still gives the
    // primary colour, stopped with the same error gives the error colour.
    tone_ = !running && job_.error() ? c.error : c.primary;
    ring_->setVisible(running);
    // Without a fraction the ring gets no value, as it does when the job is not running.
    ring_->setValue(running ? job_.progress().fraction() : std::nullopt);
    icon_->setVisible(!running);
    if (!running) {
        const QString glyph = job_.error() ? QStringLiteral("error-outline") : QStringLiteral("move-to-inbox");
        icon_->setProperty("glyph", glyph);
        // The colour is drawn into the pixmap, so a new theme needs a new pixmap.
        icon_->setPixmap(themeIcon(glyph, tone_).pixmap(QSize(kIcon, kIcon), devicePixelRatioF()));
    }
    const QString label = job_.shortLabel();
    text_->setText(label);
    setToolTip(label);
    // An empty label would leave the button without a name for screen readers.
    setAccessibleName(label.isEmpty() ? QStringLiteral("Outlook'tan içe aktarma") : label);
    setAccessibleDescription(QStringLiteral("İçe aktarma penceresini açar"));
    setStyleProperty(text_, "error", !running && job_.error());
}

void ImportStatus::changeEvent(QEvent *event)
{
    // A new parent can bring another theme, so it counts like a palette change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        refresh();
    ContentButton::changeEvent(event);
}
