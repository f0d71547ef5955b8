/*
 * Lays out the general settings and ties each control to a setter of the model, so a change is
 * passed on as it is made, with no save step. In the other direction binder_ takes values() from
 * the model and hands them to apply(), which writes them to the controls. That way back must not
 * trigger the setters: the check boxes are silenced while they are written, and the lists and
 * radio buttons are connected through signals that only a user's action sends. All controls must
 * exist before the binder is bound.
 */
#include "ui/settings/general_tab.h"

#include "platform/autostart.h"
#include "platform/xdg_autostart.h"
#include "ui/settings/settings_sections.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/wizard/wizard_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using wizard_parts::textLabel;

namespace {

// The size comes from default metrics, not from the theme in use, so it is fixed when the label is
// made. The top margin sets a heading apart from the group above it.
QLabel *generalHeading(const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(text, ThemeMetrics().type.titleMedium, 600, parent);
    label->setContentsMargins(0, 10, 0, 0);
    return label;
}

QLabel *generalNote(const QString &text, QWidget *parent)
{
    return textLabel(text, ThemeMetrics().type.bodySmall, 400, parent, true);
}

QLabel *generalIcon(const QString &glyph, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(24, 24);
    // The glyph is captured by value because the function is kept for later theme changes, long
    // after this call has returned.
    followTheme(icon, [icon, glyph](const Theme &t) { icon->setPixmap(themeIcon(glyph, t.colors.onSurfaceVariant).pixmap(24, 24)); });
    return icon;
}

// The entries of a language list; rebuilt only when they changed, so an open list stays.
void fillLanguages(QComboBox *box, const QList<LanguageChoice> &languages, const QString &current)
{
    // Clearing and refilling move the current index several times; the blocker keeps those steps
    // from being heard as changes.
    const QSignalBlocker quiet(box);
    // Compares the counts first and then stops at the first difference. Code and name must both
    // match, so a language that was merely renamed is refilled too.
    bool same = box->count() == languages.size();
    for (int i = 0; same && i < languages.size(); ++i)
        same = box->itemData(i).toString() == languages.at(i).code && box->itemText(i) == languages.at(i).name;
    if (!same) {
        box->clear();
        for (const LanguageChoice &language : languages)
            box->addItem(language.name, language.code);
    }
    // Done even when the entries stayed, as the choice may have changed alone. An unknown code
    // gives -1, which leaves the box without a selection.
    box->setCurrentIndex(box->findData(current));
}

} // namespace

// The model is built from *autoStart_, so autoStart_ must be declared before model_ in the class
// and must not be null.
GeneralTab::GeneralTab(AppState &state, std::unique_ptr<AutoStart> autoStart, QWidget *parent)
    : QWidget(parent), autoStart_(std::move(autoStart)), model_(std::make_unique<GeneralTabViewModel>(state, *autoStart_))
{
    setObjectName(QStringLiteral("settings-general"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 28);
    layout->setSpacing(8);
    // Supplies the first texts of the widgets that need one on creation; apply() sets them again
    // from then on.
    const GeneralTabValues v = model_->values();

    layout->addWidget(generalHeading(QStringLiteral("Çalışma"), this));
    tray_ = new QCheckBox(QStringLiteral("Kapatınca simge durumuna küçült"), this);
    tray_->setObjectName(QStringLiteral("close-to-tray"));
    // toggled is also sent by setChecked(), not just by a click, which is why apply() has to block
    // it.
    connect(tray_, &QCheckBox::toggled, model_.get(), &GeneralTabViewModel::setCloseToTray);
    layout->addWidget(tray_);
    layout->addWidget(generalNote(QStringLiteral("Pencereyi kapattığınızda Tolvi Mail saatin yanındaki simgede çalışmaya devam eder; yeni "
                                                 "mail bildirimleri gelir. Tamamen kapatmak için simgeye sağ tıklayıp \"Çıkış\"ı seçin."),
                                  this));
    autoStartBox_ = new QCheckBox(v.autoStartTitle, this);
    autoStartBox_->setObjectName(QStringLiteral("auto-start"));
    // Needs the same blocking in apply(): without it, showing the stored state would call
    // setAutoStart() again.
    connect(autoStartBox_, &QCheckBox::toggled, model_.get(), &GeneralTabViewModel::setAutoStart);
    layout->addSpacing(6);
    layout->addWidget(autoStartBox_);
    autoStartNote_ = generalNote(v.autoStartNote, this);
    autoStartNote_->setObjectName(QStringLiteral("auto-start-note"));
    layout->addWidget(autoStartNote_);

    layout->addWidget(generalHeading(QStringLiteral("Gönderimi geri alma"), this));
    layout->addWidget(generalNote(QStringLiteral("Gönder'e bastıktan sonra mail bu süre bekletilir; bu sırada \"Geri al\" ile yazmaya "
                                                 "dönebilirsiniz. Süre dolunca mail gönderilir ve geri alınamaz."),
                                  this));
    undo_ = combo(QStringLiteral("undo-seconds"), QStringLiteral("Bekleme süresi"), layout);
    undo_->setMaximumWidth(320);
    // The item's data holds the seconds, so the setter gets the delay itself and does not depend
    // on the order of the entries.
    connect(undo_, &QComboBox::activated, this, [this](int i) { model_->setUndoSeconds(undo_->itemData(i).toInt()); });

    layout->addWidget(generalHeading(QStringLiteral("Çeviri"), this));
    layout->addWidget(generalNote(QStringLiteral("Mailin altındaki \"Çevir\" düğmesi mailin konusunu ve metnini bu dile çevirir; düğmenin "
                                                 "yanındaki ok ile istediğiniz başka bir dili de seçebilirsiniz. Çeviri Tolvi AI "
                                                 "kotanızdan düşmez."),
                                  this));
    target_ = combo(QStringLiteral("translate-default"), QStringLiteral("Varsayılan çeviri dili"), layout);
    connect(target_, &QComboBox::activated, this, [this](int i) { model_->setTarget(target_->itemData(i).toString()); });
    // The caption starts empty because its text depends on the values; apply() fills it in and
    // gives the box the same accessible name.
    alt_ = combo(QStringLiteral("translate-alt"), QString(), layout);
    // combo() returns the box alone, so the caption is fetched through the property set there.
    // apply() uses altLabel_ without a null test and relies on this lookup.
    altLabel_ = qobject_cast<QLabel *>(alt_->property("labelWidget").value<QObject *>());
    connect(alt_, &QComboBox::activated, this, [this](int i) { model_->setAlt(alt_->itemData(i).toString()); });

    layout->addWidget(generalHeading(QStringLiteral("Yeni mail penceresi"), this));
    layout->addWidget(generalNote(QStringLiteral("Yeni mail, yanıt ve iletme pencerelerinin nasıl açılacağı. Her mailde başlıktaki "
                                                 "düğmelerle tam ekrana geçebilir ya da ayrı pencereye taşıyabilirsiniz."),
                                  this));
    modes_ = new QButtonGroup(this);
    // This order is the one on screen. The button ids come from the enum's values, so rows can be
    // moved without changing what is stored.
    const QList<std::pair<ComposeMode, QString>> modes{
        {ComposeMode::dialog, QStringLiteral("web-asset")},
        {ComposeMode::fullscreen, QStringLiteral("fullscreen")},
        {ComposeMode::window, QStringLiteral("open-in-new")},
    };
    for (const auto &[mode, glyph] : modes) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(generalIcon(glyph, this), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *radio = new QRadioButton(ComposeModes::label(mode), this);
        radio->setObjectName(QStringLiteral("compose-mode-") + ComposeModes::name(mode));
        modes_->addButton(radio, int(mode));
        texts->addWidget(radio);
        // The note of the window mode comes from the model's values, not from the fixed
        // descriptions, and is remembered so that apply() can update it.
        QLabel *note = generalNote(mode == ComposeMode::window ? v.composeWindowNote : ComposeModes::description(mode), this);
        note->setContentsMargins(26, 0, 0, 0);
        if (mode == ComposeMode::window)
            windowNote_ = note;
        texts->addWidget(note);
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    // idClicked is sent for clicks, so checking a button in apply() does not call the setter.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { model_->setComposeMode(ComposeMode(id)); });
    layout->addStretch(1);

    // The first function reads the values, the second shows them. Both this and the binding come
    // last, as apply() uses every control made above.
    binder_.region(shown_, [this] { return model_->values(); }, [this](const GeneralTabValues &s) { apply(s); });
    binder_.bind(state, *model_, this);
}

// Defined here, where the types held by the unique pointers are complete, as their deletion
// requires.
GeneralTab::~GeneralTab() = default;

QComboBox *GeneralTab::combo(const QString &key, const QString &label, QVBoxLayout *layout)
{
    QLabel *caption = textLabel(label, ThemeMetrics().type.bodySmall, 600, this);
    caption->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(caption);
    auto *box = new QComboBox(this);
    box->setObjectName(key);
    box->setAccessibleName(label);
    // Stored as a QObject pointer, so the reader has to cast it back to a label. The parent owns
    // both widgets; the property is just a way from the box to its caption.
    box->setProperty("labelWidget", QVariant::fromValue<QObject *>(caption));
    caption->setBuddy(box);
    layout->addWidget(box);
    return box;
}

void GeneralTab::apply(const GeneralTabValues &v)
{
    {
        // Each blocker lives in a scope of its own, so a control is silent just while it is being
        // written.
        const QSignalBlocker quiet(tray_);
        tray_->setChecked(v.closeToTray);
    }
    {
        const QSignalBlocker quiet(autoStartBox_);
        autoStartBox_->setText(v.autoStartTitle);
        autoStartBox_->setChecked(v.autoStartOn);
        autoStartBox_->setEnabled(v.autoStartChangeable);
    }
    autoStartNote_->setText(v.autoStartNote);
    {
        const QSignalBlocker quiet(undo_);
        // Refilled when the number of choices differs or the current delay is not listed. With 5,
        // 10 and 20 in the box and a delay of 30 the count still matches, but findData() gives -1,
        // so the new choices are loaded before one is selected.
        if (undo_->count() != v.undoChoices.size() || undo_->findData(v.undoSeconds) < 0) {
            undo_->clear();
            for (const UndoDelayChoice &choice : v.undoChoices)
                undo_->addItem(choice.label, choice.seconds);
        }
        undo_->setCurrentIndex(undo_->findData(v.undoSeconds));
    }
    fillLanguages(target_, v.targetChoices, v.target);
    altLabel_->setText(v.altLabel);
    alt_->setAccessibleName(v.altLabel);
    fillLanguages(alt_, v.altChoices, v.alt);
    // A mode without a button gives null and leaves the selection as it was. Otherwise the
    // exclusive group unchecks the previous button by itself.
    if (QAbstractButton *mode = modes_->button(int(v.composeMode))) {
        const QSignalBlocker quiet(mode);
        mode->setChecked(true);
    }
    windowNote_->setText(v.composeWindowNote);
}

// The kind of autostart is picked here; the tab itself works with any AutoStart it is given and
// takes ownership of it.
QWidget *makeGeneralTab(const SettingsEnvironment &env, QWidget *parent)
{
    return new GeneralTab(env.state, std::make_unique<XdgAutoStart>(), parent);
}
