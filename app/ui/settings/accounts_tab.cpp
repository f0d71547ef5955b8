/*
 * Shows the mail accounts as a list of cards and keeps them in step with the view model. The
 * constructor registers two regions with the binder, the entries and the sign-in clients card,
 * each pairing a view model getter with the method that applies its snapshot. Clicks go the other
 * way, mostly as coroutines that carry the account id. shownIds_ and entryWidgets_ describe the
 * same set of cards and are replaced together in rebuildEntries(). A snapshot equal to the last
 * one shown is not applied again, so code that needs a redraw has to forget it first.
 */
#include "ui/settings/accounts_tab.h"

#include "core/async.h"
#include "ui/settings/settings_sections.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/buttons.h"
#include "ui/window_services.h"
#include "ui/wizard/wizard_parts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using wizard_parts::textLabel;

namespace {

// Draws in logical units on a pixmap sized in device pixels. At a ratio of 1.5 the pixmap is 15 by
// 15 pixels, yet the painter still sees a 10 by 10 area, so the circle fills it and stays sharp.
QPixmap accountDot(const QColor &color, qreal ratio)
{
    QPixmap pixmap(QSize(10, 10) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content; without the fill the corners around the circle could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 10, 10));
    return pixmap;
}

// Draws a button's icon again for each theme. With beside set the icon stands next to a text, in
// the primary colour and at a matching size; otherwise it is a muted icon on its own. The glyph is
// captured by value because the callback outlives this call.
void giveIcon(QAbstractButton *button, const QString &glyph, bool beside = true)
{
    followTheme(button, [button, glyph, beside](const Theme &t) {
        button->setIcon(beside ? themeIconBesideText(glyph, t.colors.primary) : themeIcon(glyph, t.colors.onSurfaceVariant));
        if (beside)
            button->setIconSize(iconBesideTextSize(18));
    });
}

} // namespace

// The order matters: the view model comes first because the binder's getters read it, the widgets
// come before the regions that write into them, and the load of the card's fields comes last.
AccountsTab::AccountsTab(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services)
{
    setObjectName(QStringLiteral("settings-accounts"));
    model_ = std::make_unique<AccountsTabViewModel>(state, services);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 28);
    layout->setSpacing(12);
    count_ = textLabel(QString(), ThemeMetrics().type.titleMedium, 600, this);
    count_->setObjectName(QStringLiteral("accounts-count"));
    layout->addWidget(count_);
    entriesLayout_ = new QVBoxLayout;
    entriesLayout_->setSpacing(8);
    layout->addLayout(entriesLayout_);

    auto *buttons = new QWidget(this);
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    QPushButton *add = textButton(QStringLiteral("accounts-add"), QStringLiteral("Hesap ekle"), QStringLiteral("outlined"), {}, buttons);
    giveIcon(add, QStringLiteral("add"));
    connect(add, &QPushButton::clicked, this, [this] { fireAndForget(services_.showAccountDialog(this), QStringLiteral("Hesap ekle")); });
    QPushButton *import = textButton(QStringLiteral("accounts-import"), QStringLiteral("Outlook'tan içe aktar"), QStringLiteral("outlined"), {}, buttons);
    giveIcon(import, QStringLiteral("move-to-inbox"));
    connect(import, &QPushButton::clicked, this,
            [this] { fireAndForget(services_.showOutlookImportDialog(this), QStringLiteral("İçe aktarma")); });
    flow->addWidget(add);
    flow->addWidget(import);
    layout->addWidget(buttons);
    layout->addWidget(buildCard());
    layout->addStretch(1);

    binder_.region(entriesShown_, [this] { return model_->entries(); }, [this](const AccountsTabEntries &e) { applyEntries(e); });
    binder_.region(cardShown_, [this] { return model_->card(); }, [this](const OAuthCardValues &c) { applyCard(c); });
    binder_.bind(state, *model_, this);
    // The entries' and the card's pictures (star, marks) in the theme's colours.
    followTheme(this, [this](const Theme &) {
        // A new theme changes no value in the snapshots, so without forgetting them the binder
        // would see nothing new and leave the star and the marks in the old colours.
        entriesShown_.forget();
        cardShown_.forget();
        binder_.follow();
    });
    loadCard();
}

AccountsTab::~AccountsTab() = default;

// Compares the ids in order, so an added, removed or moved account leads to a rebuild: 1, 2
// becoming 2, 1 counts as a change. If only texts or states differ, the cards stay in place and
// are just refilled.
void AccountsTab::applyEntries(const AccountsTabEntries &s)
{
    count_->setText(s.count);
    QList<qint64> ids;
    for (const AccountEntry &entry : s.entries)
        ids.append(entry.id);
    if (ids != shownIds_)
        rebuildEntries(s.entries);
    // The index operator would insert an entry full of null pointers for an unknown id, and
    // applyEntry() would then dereference them. The rebuild above guarantees that each listed id
    // already has its widgets.
    for (const AccountEntry &entry : s.entries)
        applyEntry(entry, entryWidgets_[entry.id]);
}

// Sorts the cards into kept, new and gone. With 1, 2, 3 shown and 3, 1, 4 wanted, the cards of 3
// and 1 are reused, 4 is built and 2 is deleted. New cards are still blank afterwards;
// applyEntries() fills them next.
void AccountsTab::rebuildEntries(const QList<AccountEntry> &entries)
{
    // Entries of accounts still listed stay (with their focus); the others go.
    QHash<qint64, AccountEntryWidgets> kept;
    for (const AccountEntry &entry : entries) {
        // take() removes the entry from the old map, so whatever is left there after the loop
        // belongs to accounts no longer listed.
        if (entryWidgets_.contains(entry.id))
            kept.insert(entry.id, entryWidgets_.take(entry.id));
        else
            kept.insert(entry.id, buildEntry(entry));
    }
    for (const AccountEntryWidgets &gone : std::as_const(entryWidgets_)) {
        // Deletion waits for the event loop, so a card is not destroyed inside a signal handler of
        // one of its own buttons. Hiding it takes it off the screen right away.
        gone.card->hide();
        gone.card->deleteLater();
    }
    entryWidgets_ = kept;
    shownIds_.clear();
    for (const AccountEntry &entry : entries) {
        // Taking each card out and adding it at the end in list order leaves the layout in that
        // order. A reused card only moves; for a new one the removal does nothing.
        entriesLayout_->removeWidget(kept[entry.id].card);
        entriesLayout_->addWidget(kept[entry.id].card);
        kept[entry.id].card->show();
        shownIds_.append(entry.id);
    }
}

// Builds the widgets of one account without its changing texts, which applyEntry() writes. Which
// buttons exist is decided here from the entry and stays so while the card is kept. The handlers
// hold only the id, so the view model looks up the current account at each click.
AccountEntryWidgets AccountsTab::buildEntry(const AccountEntry &entry)
{
    const qint64 id = entry.id;
    const QString key = QString::number(id);
    AccountEntryWidgets w;
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("account-") + key);
    card->setProperty("role", QStringLiteral("card"));
    w.card = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    auto *dot = new QLabel(card);
    dot->setFixedSize(10, 10);
    w.dot = dot;
    row->addWidget(dot, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    w.line = new ElidedLabel(card);
    w.line->setObjectName(QStringLiteral("account-line-") + key);
    w.line->setFont(Theme::font(ThemeMetrics().type.bodyMedium, 600));
    top->addWidget(w.line, 0);
    w.badge = new QLabel(card);
    w.badge->setObjectName(QStringLiteral("account-badge-") + key);
    w.badge->setProperty("role", QStringLiteral("settings-badge"));
    w.badge->setTextFormat(Qt::PlainText);
    top->addWidget(w.badge, 0);
    top->addStretch(1);
    texts->addLayout(top);
    w.connection = textLabel(QString(), ThemeMetrics().type.bodySmall, 400, card, true);
    w.connection->setObjectName(QStringLiteral("account-connection-") + key);
    texts->addWidget(w.connection);
    row->addLayout(texts, 1);

    // A local archive has no sending, switching or syncing, so its star, enabled and syncNow stay
    // null; applyEntry() tests for that before using them.
    if (!entry.local) {
        w.star = iconToolButton(QStringLiteral("account-star-") + key, QString(), card);
        connect(w.star, &QToolButton::clicked, this, [this, id] { model_->setDefault(id); });
        row->addWidget(w.star, 0, Qt::AlignVCenter);
        w.enabled = new QCheckBox(card);
        w.enabled->setObjectName(QStringLiteral("account-enabled-") + key);
        // toggled also fires when code changes the box, which is why applyEntry() blocks its
        // signals while setting it.
        connect(w.enabled, &QCheckBox::toggled, this, [this, id](bool on) { fireAndForget(switchAccount(id, on), QStringLiteral("hesap açma")); });
        row->addWidget(w.enabled, 0, Qt::AlignVCenter);
        w.menu = iconToolButton(QStringLiteral("account-menu-") + key, QStringLiteral("Hesap işlemleri"), card);
        // The pointer is copied into the callback because w is a local that is returned by value;
        // a reference to it would dangle.
        followTheme(w.menu, [menu = w.menu](const Theme &t) { menu->setIcon(themeIcon(QStringLiteral("more-vert"), t.colors.onSurfaceVariant)); });
        w.menu->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(w.menu);
        menu->setObjectName(QStringLiteral("account-actions-") + key);
        w.syncNow = menu->addAction(QStringLiteral("Şimdi senkronize et"));
        w.syncNow->setObjectName(QStringLiteral("account-sync-") + key);
        connect(w.syncNow, &QAction::triggered, this, [this, id] { fireAndForget(model_->syncNow(id), QStringLiteral("senkron")); });
        QAction *verify = menu->addAction(QStringLiteral("Bağlantıyı sına"));
        verify->setObjectName(QStringLiteral("account-verify-") + key);
        connect(verify, &QAction::triggered, this, [this, id] { fireAndForget(model_->verify(id), QStringLiteral("bağlantı sınaması")); });
        w.menu->setMenu(menu);
        row->addWidget(w.menu, 0, Qt::AlignVCenter);
    }
    if (entry.service) {
        QPushButton *relogin = textButton(QStringLiteral("account-relogin-") + key, QStringLiteral("Yeniden giriş"), QStringLiteral("text"), {}, card);
        // Read once while building and used only for the dialog's title; it is empty if the
        // account is no longer listed.
        const QString email = model_->account(id) ? model_->account(id)->email : QString();
        connect(relogin, &QPushButton::clicked, this, [this, id, email] {
            fireAndForget(showReloginDialog(this, model_.get(), id, email), QStringLiteral("Yeniden giriş"));
        });
        row->addWidget(relogin, 0, Qt::AlignVCenter);
    }
    if (entry.reconnect) {
        QPushButton *reconnect = textButton(QStringLiteral("account-reconnect-") + key, QStringLiteral("Yeniden bağlan"), QStringLiteral("text"), {}, card);
        connect(reconnect, &QPushButton::clicked, this, [this, id] { fireAndForget(model_->reconnect(id), QStringLiteral("Yeniden bağlan")); });
        row->addWidget(reconnect, 0, Qt::AlignVCenter);
    }
    w.remove = iconToolButton(QStringLiteral("account-remove-") + key, QStringLiteral("Hesabı kaldır"), card);
    followTheme(w.remove, [remove = w.remove](const Theme &t) { remove->setIcon(themeIcon(QStringLiteral("delete"), t.colors.onSurfaceVariant)); });
    connect(w.remove, &QToolButton::clicked, this, [this, id] { fireAndForget(model_->remove(id), QStringLiteral("Hesabı kaldır")); });
    row->addWidget(w.remove, 0, Qt::AlignVCenter);
    return w;
}

// Writes the changing part of an entry into its widgets. It runs for each account on each applied
// snapshot, so it must not trigger actions of its own.
void AccountsTab::applyEntry(const AccountEntry &entry, AccountEntryWidgets &w)
{
    const Theme &theme = themeOf(this);
    w.line->setText(entry.line);
    w.line->setToolTip(entry.line);
    w.badge->setText(entry.badge);
    setStyleProperty(w.badge, "accent", entry.badgeAccent);
    w.connection->setText(entry.connection);
    // Grey when disabled; an account stored without a colour (fully transparent) takes the accent.
    QColor dot = entry.dot.isValid() ? entry.dot : theme.colors.outline;
    if (dot.alpha() == 0)
        dot = theme.colors.primary;
    // The struct holds the dot as a plain QWidget; the cast relies on buildEntry() having created
    // it as a QLabel.
    static_cast<QLabel *>(w.dot)->setPixmap(accountDot(dot, devicePixelRatioF()));
    if (w.star) {
        w.star->setIcon(entry.isDefault ? themeIcon(QStringLiteral("star"), flagColor(theme))
                                        : themeIcon(QStringLiteral("star-outline"), theme.colors.onSurfaceVariant));
        const QString tip = entry.isDefault ? QStringLiteral("Varsayılan gönderici") : QStringLiteral("Varsayılan gönderici yap");
        w.star->setToolTip(tip);
        w.star->setAccessibleName(tip);
        // A disabled account cannot become the default sender; setDefault() in the view model
        // refuses it as well.
        w.star->setEnabled(entry.enabled);
    }
    if (w.enabled) {
        // Without the blocker, setChecked() would emit toggled and start switchAccount() for a
        // change that came from the store and not from the user.
        const QSignalBlocker quiet(w.enabled);
        w.enabled->setChecked(entry.enabled);
        const QString tip = entry.enabled ? QStringLiteral("Etkin: senkronlanıyor") : QStringLiteral("Devre dışı: senkron durdu, veriler korunuyor");
        w.enabled->setToolTip(tip);
        w.enabled->setAccessibleName(tip);
    }
    if (w.syncNow)
        w.syncNow->setEnabled(entry.enabled);
    // Locked from the moment the removal is asked for until it is carried out or declined.
    w.remove->setEnabled(!entry.removing);
}

// Passes the switch on to the view model and then redraws the list. The tab may be destroyed
// during the wait, so only the guarded pointer is used afterwards.
QCoro::Task<> AccountsTab::switchAccount(qint64 id, bool on)
{
    QPointer<AccountsTab> self(this);
    QCoro::Task<> switching = model_->setEnabled(id, on);
    co_await std::move(switching);
    // The switch shows what the store holds, also after a refusal that changed nothing.
    if (self) {
        // Say the store has the account enabled, the user switches it off and the store refuses.
        // The new snapshot still says enabled, equal to the last one shown, and would be skipped,
        // leaving the box unchecked. Forgetting first makes the binder apply it.
        self->entriesShown_.forget();
        self->binder_.follow();
    }
}

QWidget *makeAccountsTab(const SettingsEnvironment &env, QWidget *parent)
{
    return new AccountsTab(env.state, env.services, parent);
}
