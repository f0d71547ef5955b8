/*
 * Draws the import dialog as two regions that follow the view model. When the structure (phase,
 * source, loading, stores, targets) changes, build() throws away the children of content_ and
 * buttons_ and makes the phase's controls again; when just the values change, applyValues() writes
 * them into the controls that exist. User actions go to the model, and its change comes back
 * through the binder, so the model stays the holder of the choices. Both paths end in refit(),
 * which measures the panel and lets the overlay place it. showOutlookImportDialog() puts the panel
 * into an overlay and waits for that to close.
 */
#include "ui/import/outlook_import_dialog.h"

#include "core/async.h"
#include "state/app_state.h"
#include "state/outlook_import_job.h"
#include "ui/sidebar/sidebar_view_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/window_overlay.h"
#include "ui/wizard/wizard_parts.h"
#include "ui/widgets/buttons.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace wizard_parts;

namespace {

constexpr int kImportDialogWidth = 560;

// The colour is fixed when the label is made, so a label from here does not follow a theme change
// by itself; changeEvent() has the view built again for that.
QLabel *iconLabel(const QString &glyph, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // The parent's pixel ratio keeps the icon sharp on a scaled screen: size 20 at ratio 2 asks
    // for 40 by 40 pixels, shown in the 20 by 20 label.
    label->setPixmap(themeIcon(glyph, color).pixmap(QSize(size, size), parent->devicePixelRatioF()));
    return label;
}

QLabel *small(const QString &text, QWidget *parent, const QString &key = {})
{
    QLabel *label = textLabel(text, ThemeMetrics().type.bodySmall, 400, parent, true);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

} // namespace

OutlookImportDialog::OutlookImportDialog(AppState &state, WindowServices &services, ImportDialogEnvironment environment, QWidget *parent)
    : QFrame(parent), model_(state, services, std::move(environment), this)
{
    setObjectName(QStringLiteral("outlook-import-dialog"));
    setProperty("role", QStringLiteral("dialog"));
    setAccessibleName(QStringLiteral("Outlook'tan içe aktar"));
    setFixedWidth(kImportDialogWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    // This icon lies outside content_, so no rebuild draws it again; followTheme sets the pixmap
    // anew with the theme's colour.
    followTheme(icon, [icon](const Theme &t) { icon->setPixmap(themeIcon(QStringLiteral("move-to-inbox"), t.colors.primary).pixmap(24, 24)); });
    head->addWidget(icon);
    head->addWidget(textLabel(QStringLiteral("Outlook'tan içe aktar"), ThemeMetrics().type.titleLarge, 600, this), 1);
    layout->addLayout(head);
    content_ = new QWidget(this);
    layout->addWidget(content_);
    // The error box is a child of the panel itself, between content_ and buttons_, so it outlives
    // each rebuild and every phase can show an error in it.
    errorBox_ = new Notice(true, this);
    errorBox_->setObjectName(QStringLiteral("import-error"));
    layout->addWidget(errorBox_);
    buttons_ = new QWidget(this);
    layout->addWidget(buttons_);
    // The model asks to close from dismiss(); the view's own close buttons emit the same signal
    // directly.
    connect(&model_, &OutlookImportViewModel::closeRequested, this, &OutlookImportDialog::closeRequested);
    // A new structure is built with its values shown afresh.
    binder_.region(structure_, [this] { return model_.structure(); }, [this](const ImportStructure &s) {
        values_.forget();
        build(s);
    });
    // Values are compared apart from the structure, so a tick or a progress step updates the
    // controls in place and keeps the scroll position and the focus.
    binder_.region(values_, [this] { return model_.values(); }, [this](const ImportValues &v) { applyValues(v); });
    // Queued: a change can come from a control that a new structure replaces.
    binder_.bind(state, model_, this, Qt::QueuedConnection);
}

// The new button is a child of buttons_, so the next build() deletes it. The caller still has to
// add it to the row's layout.
QPushButton *OutlookImportDialog::button(const QString &key, const QString &text, const QString &variant, const QString &icon)
{
    return textButton(key, text, variant, icon, buttons_);
}

// Replaces the whole view with the one for s.phase. The controls come out without their values
// (empty notes, unticked folders); applyValues() fills them, which is why the values are forgotten
// before each build.
void OutlookImportDialog::build(const ImportStructure &s)
{
    // Asked before anything is deleted: a deleted control no longer counts as the focus widget,
    // and the keyboard focus could not be handed on below.
    const bool hadFocus = content_->isAncestorOf(focusWidget()) || buttons_->isAncestorOf(focusWidget());
    // The old layout has to go first, since a widget that still has a layout does not accept a new
    // one. Deleting it frees the nested rows too, but not the widgets in them; those belong to
    // content_.
    delete content_->layout();
    // Direct children only: each one deletes its own children, so a recursive list would hold
    // pointers that are already gone by the time they are reached.
    qDeleteAll(content_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    delete buttons_->layout();
    qDeleteAll(buttons_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // These pointers refer to controls deleted just above. Null also tells applyValues() that the
    // current view lacks the control, so a new member of this kind must be reset here as well.
    ticks_.clear();
    owner_ = nullptr;
    ownerNote_ = nullptr;
    days_ = nullptr;
    chosenNote_ = nullptr;
    import_ = nullptr;
    heading_ = nullptr;
    bar_ = nullptr;
    line_ = nullptr;
    note_ = nullptr;
    stop_ = nullptr;
    finishedBox_ = nullptr;
    auto *layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Each of these methods fills the given content layout and also puts its own row of buttons
    // into buttons_, which has no layout at this point.
    switch (s.phase) {
    case ImportPhase::source: buildSource(s, layout); break;
    case ImportPhase::folders: buildFolders(s, layout); break;
    case ImportPhase::running: buildRunning(layout); break;
    case ImportPhase::finished: buildFinished(layout); break;
    }
    // Children added to a shown widget show only later (queued); the panel is measured now.
    for (QWidget *parent : {content_, buttons_}) {
        for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->show();
    }
    // Focus goes to the first button if it was in the old view or nowhere; focus elsewhere in the
    // panel is left alone. The first button is the one created first: import-back in the folders
    // view, import-stop in the running view.
    if (hadFocus || !focusWidget()) {
        if (QWidget *first = buttons_->findChild<QPushButton *>())
            first->setFocus();
    }
    refit();
}

// The source view. The chosen source and the loading state are part of the structure, so picking
// the other source or starting to load builds this view again rather than changing it in place.
void OutlookImportDialog::buildSource(const ImportStructure &s, QVBoxLayout *layout)
{
    const ThemeType type = ThemeMetrics().type;
    layout->addWidget(textLabel(QStringLiteral("Outlook'taki mailler klasörleriyle birlikte Tolvi Mail hesabınızın sunucusuna "
                                               "yüklenir; böylece her cihazda (telefon, web) görünür. Sunucuda zaten olan mailler "
                                               "tekrar eklenmez. Aktarım arka planda sürer, bu sırada uygulamayı kullanmaya devam "
                                               "edebilirsiniz. Outlook'taki hiçbir şey silinmez."),
                                type.bodyMedium, 400, content_));
    auto *group = new QButtonGroup(content_);
    // Makes one source row. It captures by reference, which holds because it is called only within
    // this method; the connections inside it copy what they need.
    auto option = [&](bool pst, const QString &title, const QString &second, const QString &key) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *radio = new QRadioButton(title, content_);
        radio->setObjectName(key);
        // Set before the connection below, so the initial state does not come back to the model as
        // a choice.
        radio->setChecked(s.pst == pst);
        radio->setEnabled(!s.loading);
        group->addButton(radio);
        // A switch makes both radios emit toggled: the one turned off passes false and is ignored,
        // the one turned on passes its own pst value to the model.
        connect(radio, &QRadioButton::toggled, this, [this, pst](bool on) {
            if (on)
                model_.choosePst(pst);
        });
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(radio);
        auto *line = small(second, content_, key + QStringLiteral("-line"));
        line->setContentsMargins(26, 0, 0, 0);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        // The file button belongs to the PST row and exists only while that source is chosen;
        // choosing it changes the structure, and the rebuild adds the button.
        if (pst && s.pst) {
            auto *pick = new QPushButton(QStringLiteral("Seç"), content_);
            pick->setObjectName(QStringLiteral("import-pick-pst"));
            pick->setProperty("variant", QStringLiteral("outlined"));
            pick->setEnabled(!s.loading);
            followTheme(pick, [pick](const Theme &t) {
                pick->setIcon(themeIconBesideText(QStringLiteral("folder-open"), t.colors.primary));
                pick->setIconSize(iconBesideTextSize(18));
            });
            // pickPst() is a coroutine and a slot cannot await it, so it is started and left to
            // run. The button serves as the context for the file picker.
            connect(pick, &QPushButton::clicked, this,
                    [this, pick] { fireAndForget(model_.pickPst(pick), QStringLiteral("PST dosyası")); });
            row->addWidget(pick, 0, Qt::AlignVCenter);
        }
        layout->addLayout(row);
    };
    option(false, QStringLiteral("Bu bilgisayardaki Outlook"), QStringLiteral("Outlook'a ekli tüm hesaplar ve veri dosyaları listelenir"),
           QStringLiteral("import-source-outlook"));
    option(true, QStringLiteral("PST dosyası"), s.pstLine, QStringLiteral("import-source-pst"));
    layout->addWidget(small(QStringLiteral("Gereksinim: bilgisayarda Office ile gelen klasik Outlook kurulu olmalı (\"Yeni Outlook\" "
                                           "desteklenmez). Outlook bir güvenlik uyarısı gösterirse \"İzin ver\"i seçin."),
                            content_));
    if (s.loading) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *spinner = new BusySpinner(16, content_);
        spinner->setObjectName(QStringLiteral("import-loading"));
        row->addWidget(spinner);
        row->addWidget(small(QStringLiteral("Outlook açılıyor ve klasörler okunuyor…"), content_), 1);
        layout->addLayout(row);
    }
    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    QPushButton *cancel = button(QStringLiteral("import-cancel"), QStringLiteral("Vazgeç"), QStringLiteral("text"));
    QPushButton *load = button(QStringLiteral("import-load"), QStringLiteral("Klasörleri getir"), QString());
    // While the folders are being read, both buttons are disabled along with the radios and the
    // file button, so neither the source nor a second load can be started from this view.
    cancel->setEnabled(!s.loading);
    load->setEnabled(!s.loading);
    connect(cancel, &QPushButton::clicked, this, &OutlookImportDialog::closeRequested);
    connect(load, &QPushButton::clicked, this, [this] { fireAndForget(model_.loadFolders(), QStringLiteral("Outlook klasörleri")); });
    row->addWidget(cancel);
    row->addWidget(load);
}

// The folders view: store, target account, folder ticks and date range. It shows one store at a
// time, so choosing another store changes the structure and builds the list anew.
void OutlookImportDialog::buildFolders(const ImportStructure &s, QVBoxLayout *layout)
{
    const ThemeType type = ThemeMetrics().type;
    // value() gives an empty store for an index out of range, such as one from before a store was
    // chosen, where operator[] would assert or read outside the list.
    const OutlookStore store = s.stores.value(s.storeIndex);
    // With a single store there is nothing to choose, so its name stands as a title instead of a
    // combo box.
    if (s.stores.size() < 2) {
        layout->addWidget(textLabel(store.name, type.titleSmall, 600, content_));
    } else {
        layout->addWidget(small(QStringLiteral("Outlook hesabı / veri dosyası"), content_));
        auto *stores = new QComboBox(content_);
        stores->setObjectName(QStringLiteral("import-store"));
        stores->setAccessibleName(QStringLiteral("Outlook hesabı / veri dosyası"));
        // A store named Arşiv with 120 items reads "Arşiv  ·  120 mail".
        for (const OutlookStore &st : s.stores)
            stores->addItem(st.name + QStringLiteral("  ·  ") + QString::number(st.total()) + QStringLiteral(" mail"));
        stores->setCurrentIndex(s.storeIndex);
        // activated comes from the user's choice and not from setCurrentIndex(), so setting the
        // index above does not call chooseStore(), which would reset the ticks.
        connect(stores, &QComboBox::activated, this, [this](int i) { model_.chooseStore(i); });
        layout->addWidget(stores);
    }
    // Without a target account owner_ and ownerNote_ stay null and applyValues() skips them; the
    // model's canImport is then false, so the import button stays disabled.
    if (s.targets.isEmpty()) {
        auto *none = textLabel(QStringLiteral("Mailleri yükleyebilmek için önce Tolvi Mail hesabınızı ekleyin (Ayarlar > Hesaplar)."),
                               type.bodyMedium, 400, content_);
        none->setObjectName(QStringLiteral("import-no-target"));
        none->setProperty("error", true);
        layout->addWidget(none);
    } else {
        layout->addWidget(small(QStringLiteral("Yükleneceği hesap"), content_));
        owner_ = new QComboBox(content_);
        owner_->setObjectName(QStringLiteral("owner-") + store.id);
        owner_->setAccessibleName(QStringLiteral("Yükleneceği hesap"));
        // The addresses come in lower case from the model, and applyValues() looks the owner up in
        // this text with a case-sensitive match, so both sides need the same form.
        owner_->addItems(s.targets);
        connect(owner_, &QComboBox::activated, this, [this](int i) { model_.setOwner(owner_->itemText(i)); });
        layout->addWidget(owner_);
        ownerNote_ = small(QString(), content_, QStringLiteral("import-owner-note"));
        layout->addWidget(ownerNote_);
    }
    auto *head = new QHBoxLayout;
    head->addWidget(textLabel(QStringLiteral("Klasörler"), type.titleSmall, 600, content_), 1);
    auto *all = new QPushButton(QStringLiteral("Tümünü seç"), content_);
    all->setObjectName(QStringLiteral("import-all"));
    all->setProperty("variant", QStringLiteral("text"));
    auto *none = new QPushButton(QStringLiteral("Hiçbiri"), content_);
    none->setObjectName(QStringLiteral("import-none"));
    none->setProperty("variant", QStringLiteral("text"));
    connect(all, &QPushButton::clicked, this, [this] { model_.selectAll(); });
    connect(none, &QPushButton::clicked, this, [this] { model_.selectNone(); });
    head->addWidget(all);
    head->addWidget(none);
    layout->addLayout(head);

    auto *scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("import-folders"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(2);
    // Read once for all rows; the pixmaps keep this colour until the view is built again.
    const QColor iconColor = themeOf(this).colors.onSurfaceVariant;
    for (const OutlookFolder &f : store.folders) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *tick = new QCheckBox(list);
        tick->setObjectName(QStringLiteral("import-folder:") + f.id);
        tick->setAccessibleName(f.path);
        // The id is copied into the lambda, because f refers to the local store, which is gone
        // when this method returns.
        connect(tick, &QCheckBox::toggled, this, [this, id = f.id](bool on) { model_.toggleFolder(id, on); });
        // applyValues() finds the ticks by folder id here, the same ids that the model keeps in
        // its chosen set.
        ticks_.insert(f.id, tick);
        row->addWidget(tick);
        row->addWidget(iconLabel(folderRoleIcon(f.role), iconColor, 20, list));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *path = new ElidedLabel(list);
        path->setText(f.path);
        texts->addWidget(path);
        texts->addWidget(small(QString::number(f.count) + QStringLiteral(" öğe"), list));
        row->addLayout(texts, 1);
        rows->addLayout(row);
    }
    // The stretch takes the spare height, so a short list keeps its rows together at the top.
    rows->addStretch(1);
    // The list already has its layout and rows here: the scroll area needs the layout in place
    // before setWidget(), and the size hint below counts the rows. The scroll area owns the list
    // from now on.
    scroll->setWidget(list);
    scroll->setMaximumHeight(280);
    // The area is as high as its rows up to 280: rows of 120 give a minimum of 120, rows of 900
    // give 280 and the rest scrolls.
    scroll->setMinimumHeight(std::min(280, list->sizeHint().height()));
    layout->addWidget(scroll);

    auto *range = new QHBoxLayout;
    range->addWidget(small(QStringLiteral("Tarih aralığı"), content_));
    days_ = new QComboBox(content_);
    days_->setObjectName(QStringLiteral("import-days"));
    days_->setAccessibleName(QStringLiteral("Tarih aralığı"));
    // Each item carries its number of days as data, with 0 for no limit; five years are 5 × 365 =
    // 1825. The model gets this number and not the row, so rows can be reordered freely.
    days_->addItem(QStringLiteral("Tüm mailler"), 0);
    days_->addItem(QStringLiteral("Son 1 yıl"), 365);
    days_->addItem(QStringLiteral("Son 2 yıl"), 730);
    days_->addItem(QStringLiteral("Son 5 yıl"), 1825);
    connect(days_, &QComboBox::activated, this, [this](int i) { model_.setDays(days_->itemData(i).toInt()); });
    range->addWidget(days_, 1);
    layout->addLayout(range);
    chosenNote_ = small(QString(), content_, QStringLiteral("import-chosen"));
    layout->addWidget(chosenNote_);

    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton *back = button(QStringLiteral("import-back"), QStringLiteral("Geri"), QStringLiteral("text"));
    connect(back, &QPushButton::clicked, this, [this] { model_.back(); });
    row->addWidget(back);
    row->addStretch(1);
    // Kept in a member because applyValues() enables it by canImport, which changes with each tick
    // without a rebuild.
    import_ = button(QStringLiteral("import-start"), QStringLiteral("İçe aktar"), QString(), QStringLiteral("download"));
    connect(import_, &QPushButton::clicked, this, [this] { model_.startImport(); });
    row->addWidget(import_);
}

// The running view is made once and then fed by values alone, so the many progress steps of a job
// do not rebuild it. The five controls kept here are made together; applyValues() relies on that.
void OutlookImportDialog::buildRunning(QVBoxLayout *layout)
{
    heading_ = textLabel(QString(), ThemeMetrics().type.titleSmall, 600, content_);
    heading_->setObjectName(QStringLiteral("import-heading"));
    layout->addWidget(heading_);
    bar_ = new QProgressBar(content_);
    bar_->setObjectName(QStringLiteral("import-progress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    layout->addWidget(bar_);
    line_ = small(QString(), content_, QStringLiteral("import-line"));
    layout->addWidget(line_);
    note_ = small(QString(), content_, QStringLiteral("import-note"));
    layout->addWidget(note_);
    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    stop_ = button(QStringLiteral("import-stop"), QStringLiteral("Durdur"), QStringLiteral("text"));
    connect(stop_, &QPushButton::clicked, this, [this] { model_.stop(); });
    QPushButton *background = button(QStringLiteral("import-background"), QStringLiteral("Arka planda devam et"), QString(),
                                     QStringLiteral("open-in-new"));
    // Closes the panel without telling the job anything, so the import goes on; a dialog opened
    // later finds the job running and starts in this view.
    connect(background, &QPushButton::clicked, this, &OutlookImportDialog::closeRequested);
    row->addWidget(stop_);
    row->addWidget(background);
}

// Makes just an empty box: the outcome's texts are values, and applyValues() fills the box with
// them.
void OutlookImportDialog::buildFinished(QVBoxLayout *layout)
{
    finishedBox_ = new QWidget(content_);
    finishedBox_->setObjectName(QStringLiteral("import-finished"));
    layout->addWidget(finishedBox_);
    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    QPushButton *ok = button(QStringLiteral("import-ok"), QStringLiteral("Tamam"), QString());
    // Goes through the model rather than closing directly, because the job has to be told that its
    // outcome was seen; the model then asks for the close.
    connect(ok, &QPushButton::clicked, this, [this] { model_.dismiss(); });
    row->addWidget(ok);
}

// Writes the values into the controls of the current view. It runs after a build and after each
// change of values, so it must give the same picture when run again, and each control of a single
// view is tested for null first.
void OutlookImportDialog::applyValues(const ImportValues &v)
{
    errorBox_->setText(v.error);
    errorBox_->setVisible(!v.error.isEmpty());
    for (auto it = ticks_.begin(); it != ticks_.end(); ++it) {
        // Without the blocker setChecked() would emit toggled and send the model's own state back
        // to it as a user's click.
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(v.chosen.contains(it.key()));
    }
    if (owner_) {
        const QSignalBlocker quiet(owner_);
        // findText() gives -1 when the address is not in the list; max() turns that into row 0, as
        // index -1 would leave the box blank.
        owner_->setCurrentIndex(std::max(0, owner_->findText(v.owner)));
    }
    if (ownerNote_)
        ownerNote_->setText(QStringLiteral("Mailler ") + v.owner +
                            QStringLiteral(" hesabının sunucudaki klasörlerine eklenir (Gelen Kutusu, Gönderilmiş Öğeler ve "
                                           "Outlook'taki alt klasörler aynı adla). Sunucuda zaten olan mailler atlanır; aktarımı "
                                           "yeniden başlatırsanız yalnız eksik olanlar yüklenir."));
    if (days_) {
        const QSignalBlocker quiet(days_);
        // Looked up by the stored number: 730 finds row 2, and a number that no row carries falls
        // back to row 0, all mails.
        days_->setCurrentIndex(std::max(0, days_->findData(v.days)));
    }
    if (chosenNote_)
        chosenNote_->setText(QStringLiteral("Seçili: ") + QString::number(v.chosenCount) +
                             QStringLiteral(" öğe. Büyük kutularda aktarım birkaç dakika sürebilir; Outlook bu sırada açık kalabilir."));
    if (import_)
        import_->setEnabled(v.canImport);
    // heading_ stands for the whole running view: bar_, line_, note_ and stop_ are made and reset
    // together with it, so they are not tested one by one.
    if (heading_) {
        heading_->setText(v.heading);
        if (v.fraction) {
            // The bar takes whole numbers, so the fraction is shown in thousandths: 0.375 becomes
            // 375 of 1000.
            bar_->setRange(0, 1000);
            bar_->setValue(int(*v.fraction * 1000));
        } else {
            // A range from 0 to 0 turns the bar into a busy indicator, for a job that cannot yet
            // tell how far it is.
            bar_->setRange(0, 0);
        }
        line_->setText(v.line);
        line_->setVisible(!v.line.isEmpty());
        note_->setText(v.note);
        stop_->setEnabled(!v.cancelling);
    }
    if (finishedBox_) {
        // The box is emptied and filled again at each change of values, in the same order as in
        // build(): layout first, then the direct children.
        delete finishedBox_->layout();
        qDeleteAll(finishedBox_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        auto *layout = new QVBoxLayout(finishedBox_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        const ThemeType type = ThemeMetrics().type;
        // A job that fails while this dialog follows it goes back to the folders view with the
        // error there. This branch serves a dialog opened after a job had ended with an error and
        // no result.
        if (!v.hasResult) {
            layout->addWidget(textLabel(QStringLiteral("Aktarım tamamlanamadı"), type.titleSmall, 600, finishedBox_));
            auto *text = textLabel(v.jobError, type.bodyMedium, 400, finishedBox_);
            text->setObjectName(QStringLiteral("import-failure"));
            layout->addWidget(text);
        } else {
            auto *head = new QHBoxLayout;
            head->setSpacing(10);
            head->addWidget(v.stopped ? iconLabel(QStringLiteral("pause-circle"), flagColor(this), 28, finishedBox_)
                                      : iconLabel(QStringLiteral("check-circle"), successColor(this), 28, finishedBox_));
            auto *heading = textLabel(v.resultHeading, type.titleSmall, 600, finishedBox_);
            heading->setObjectName(QStringLiteral("import-result"));
            head->addWidget(heading, 1);
            layout->addLayout(head);
            layout->addWidget(textLabel(v.resultText, type.bodyMedium, 400, finishedBox_));
            if (!v.alreadyLine.isEmpty())
                layout->addWidget(small(v.alreadyLine, finishedBox_, QStringLiteral("import-already")));
            if (!v.skippedLine.isEmpty())
                layout->addWidget(small(v.skippedLine, finishedBox_, QStringLiteral("import-skipped")));
        }
        for (QWidget *child : finishedBox_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->show();
    }
    refit();
}

void OutlookImportDialog::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // last() is empty until a first view was built, and then there is nothing to draw again.
    if (event->type() == QEvent::PaletteChange && structure_.last()) {
        // The folder and result icons are drawn in the theme's colours: drawn again.
        structure_.forget();
        // Queued so that the children are not deleted while the palette event is still being
        // handled. With the structure forgotten, follow() takes the same structure as new and
        // builds it. If the dialog is gone by then, the call is dropped.
        QMetaObject::invokeMethod(this, [this] { binder_.follow(); }, Qt::QueuedConnection);
    }
}

// The texts wrap, so the height depends on the width; the layout is asked for the height it needs
// at the fixed dialog width, margins included.
QSize OutlookImportDialog::sizeHint() const
{
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kImportDialogWidth) : layout()->totalSizeHint().height();
    return {kImportDialogWidth, height};
}

void OutlookImportDialog::refit()
{
    // The new content's size first, then the overlay places the panel by it.
    content_->layout()->activate();
    if (finishedBox_ && finishedBox_->layout())
        finishedBox_->layout()->activate();
    // activate() does nothing on a layout that counts as up to date, so the outer one is
    // invalidated first; otherwise sizeHint() could still answer with the old content's height.
    layout()->invalidate();
    layout()->activate();
    // The overlay is found only as the direct parent; a panel used without one just keeps its new
    // layout.
    if (auto *overlay = qobject_cast<WindowOverlay *>(parentWidget()))
        overlay->refit();
}

QCoro::Task<> showOutlookImportDialog(QWidget *context, AppState &state, WindowServices &services, ImportDialogEnvironment environment)
{
    // Without a widget there is no window to lie over, so the task ends at once and nothing is
    // shown.
    if (!context)
        co_return;
    auto *overlay = new WindowOverlay(context, OverlayOptions{false, true});
    auto *dialog = new OutlookImportDialog(state, services, std::move(environment));
    QObject::connect(dialog, &OutlookImportDialog::closeRequested, overlay, [overlay] { overlay->done(1); });
    overlay->setMaximumContentSize(QSize(kImportDialogWidth, 760));
    overlay->setContent(dialog);
    auto waiting = overlay->open();
    co_await std::move(waiting);
}
