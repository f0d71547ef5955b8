#include "ui/palette/palette_view_model.h"

#include "ai/mail_task.h"
#include "ai/translate_language.h"
#include "core/async.h"
#include "core/neutral_name.h"
#include "model/enums.h"
#include "state/app_state.h"
#include "state/list_source.h"
#include "store/app_db.h"
#include "ui/theme/dates.h"
#include "ui/window_services.h"

namespace {

const QString kOpenMail = QStringLiteral("Açık mail");
const QString kCommands = QStringLiteral("Komutlar");
const QString kGo = QStringLiteral("Git");

// An action on the state, skipped when the state has gone in the meantime.
std::function<void()> onState(QPointer<AppState> state, std::function<void(AppState &)> work)
{
    return [state, work = std::move(work)] {
        if (state && !state->disposed())
            work(*state);
    };
}

} // namespace

PaletteViewModel::PaletteViewModel(AppState &state, WindowServices &services) : state_(&state), services_(&services) {}

QList<PaletteItem> PaletteViewModel::commands() const
{
    QList<PaletteItem> out;
    if (!state_)
        return out;
    if (const auto &mail = state_->list().selected())
        out += mailCommands(*mail);
    out += windowCommands();
    out += places();
    return out;
}

QList<PaletteItem> PaletteViewModel::mailCommands(const MailItem &mail) const
{
    WindowServices *services = services_;
    const QString subject = mail.subject;
    auto entry = [&](QString title, QString icon, QString shortcut, std::function<void()> action) {
        return PaletteItem{std::move(title), subject, std::move(shortcut), kOpenMail, std::move(icon), std::move(action)};
    };
    QList<PaletteItem> out;
    out.append(entry(QStringLiteral("Yanıtla"), QStringLiteral("reply"), QStringLiteral("Ctrl+R"), [services, mail] {
        ComposeRequest request;
        request.replyTo = mail;
        services->openCompose(std::move(request));
    }));
    out.append(entry(QStringLiteral("Tümünü yanıtla"), QStringLiteral("reply-all"), QStringLiteral("Ctrl+Shift+R"), [services, mail] {
        ComposeRequest request;
        request.replyTo = mail;
        request.replyAll = true;
        services->openCompose(std::move(request));
    }));
    out.append(entry(QStringLiteral("İlet"), QStringLiteral("forward"), {}, [services, mail] {
        ComposeRequest request;
        request.forward = mail;
        services->openCompose(std::move(request));
    }));
    out.append(entry(mail.flagged ? QStringLiteral("Bayrağı kaldır") : QStringLiteral("Bayrakla"), QStringLiteral("flag"), {},
                     onState(state_, [mail](AppState &s) { fireAndForget(s.actions().toggleFlag(mail), QStringLiteral("Bayrak")); })));
    out.append(entry(QStringLiteral("Okunmadı yap"), QStringLiteral("mail-unread"), {},
                     onState(state_, [mail](AppState &s) { fireAndForget(s.actions().markUnread(mail), QStringLiteral("Okunmadı yap")); })));
    out.append(entry(QStringLiteral("Sil"), QStringLiteral("delete"), QStringLiteral("Del"),
                     onState(state_, [mail](AppState &s) { fireAndForget(s.actions().trash(mail), QStringLiteral("Sil")); })));
    if (state_->services().agent().enabled()) {
        for (const MailTask task : {MailTask::summarize, MailTask::todo}) {
            out.append(entry(QStringLiteral("Tolvi AI: ") + mailTaskLabel(task), QStringLiteral("sparkle"), {},
                             onState(state_, [mail, task](AppState &s) {
                                 fireAndForget(s.aiTasks().runMailTask(mail, task), mailTaskLabel(task));
                             })));
        }
    }
    if (state_->aiTasks().canTranslate()) {
        const QString language = langName(state_->settings().translateDefault());
        out.append(entry(QStringLiteral("Çevir (") + language + QLatin1Char(')'), QStringLiteral("translate"), {},
                         onState(state_, [mail](AppState &s) { fireAndForget(s.aiTasks().translateMail(mail), QStringLiteral("Çevir")); })));
    }
    return out;
}

QList<PaletteItem> PaletteViewModel::windowCommands() const
{
    WindowServices *services = services_;
    AppState &state = *state_;
    auto entry = [](QString title, QString icon, QString shortcut, std::function<void()> action) {
        return PaletteItem{std::move(title), {}, std::move(shortcut), kCommands, std::move(icon), std::move(action)};
    };
    const bool compact = state.settings().compactList();
    QList<PaletteItem> out;
    out.append(entry(QStringLiteral("Yeni mail"), QStringLiteral("edit"), QStringLiteral("Ctrl+N"),
                     [services] { services->openCompose({}); }));
    out.append(entry(QStringLiteral("Şimdi senkronize et"), QStringLiteral("sync"), QStringLiteral("F5"),
                     onState(state_, [](AppState &s) { fireAndForget(s.sync().syncAll(), QStringLiteral("Senkronizasyon")); })));
    out.append(entry(state.assistant().assistantOpen() ? QStringLiteral("Tolvi AI panelini kapat") : QStringLiteral("Tolvi AI panelini aç"),
                     QStringLiteral("sparkle"), QStringLiteral("Ctrl+J"), onState(state_, [](AppState &s) { s.assistant().toggleAssistant(); })));
    out.append(entry(state.settings().sidebarHidden() ? QStringLiteral("Kenar çubuğunu göster") : QStringLiteral("Kenar çubuğunu gizle"),
                     QStringLiteral("menu"), QStringLiteral("Ctrl+B"), onState(state_, [](AppState &s) { s.settings().toggleSidebar(); })));
    out.append(entry(compact ? QStringLiteral("Rahat liste görünümü") : QStringLiteral("Sıkı liste görünümü"),
                     compact ? QStringLiteral("density-comfortable") : QStringLiteral("density-compact"), {},
                     onState(state_, [compact](AppState &s) { s.settings().setCompactList(!compact); })));
    out.append(entry(QStringLiteral("Ayarlar"), QStringLiteral("settings"), {}, [services] { services->showSettingsDialog(0); }));
    out.append(entry(QStringLiteral("Klavye kısayolları"), QStringLiteral("keyboard"), QStringLiteral("F1"),
                     [services] { services->showSettingsDialog(6); }));
    out.append(entry(QStringLiteral("Rehber"), QStringLiteral("contacts"), {}, [services] { services->showContactsPage(); }));
    out.append(entry(QStringLiteral("Hesap ekle"), QStringLiteral("person-add"), {}, [services] { services->showAccountDialog(); }));
    return out;
}

QList<PaletteItem> PaletteViewModel::places() const
{
    QList<PaletteItem> out;
    for (const SmartView view : kSmartViews) {
        out.append({smartViewTitle(view), QStringLiteral("Akıllı kutu"), {}, kGo, smartViewIcon(view),
                    onState(state_, [view](AppState &s) { s.list().selectSource(ListSource::ofView(view)); })});
    }
    const auto &folders = state_->list().foldersByAccount();
    for (const Account &account : state_->accounts().accounts()) {
        if (!account.id)
            continue;
        const QString owner = account.title();
        for (const MailFolder &folder : folders.value(*account.id)) {
            out.append({folder.label(), owner, {}, kGo, QStringLiteral("folder"),
                        onState(state_, [folder](AppState &s) { s.list().selectSource(ListSource::ofFolder(folder)); })});
        }
    }
    return out;
}

QList<PaletteItem> PaletteViewModel::results(const QString &text)
{
    const QString query = text.trimmed();
    QList<PaletteItem> found = filterPalette(commands(), query);
    if (query.size() < 2)
        return found.mid(0, kMaxShort);
    found = found.mid(0, kMaxCommands);
    for (const MailItem &mail : searchMails(query))
        found.append(mailEntry(mail));
    if (state_ && state_->services().agent().enabled())
        found.append(questionEntry(query));
    return found;
}

const QList<MailItem> &PaletteViewModel::searchMails(const QString &query)
{
    auto hit = searched_.find(query);
    if (hit == searched_.end()) {
        ListMailsOptions options;
        options.limit = kMaxMails;
        QList<MailItem> mails;
        if (state_ && !state_->disposed())
            mails = state_->db().listMails(query, options);
        hit = searched_.insert(query, std::move(mails));
    }
    return *hit;
}

PaletteItem PaletteViewModel::mailEntry(const MailItem &mail) const
{
    const qint64 id = mail.id;
    return {mail.subject.isEmpty() ? QStringLiteral("(konusuz)") : mail.subject,
            neutralName(mail.senderLabel()) + QStringLiteral(" · ") + shortDate(mail.dateTime()),
            {},
            QStringLiteral("Mailler"),
            QStringLiteral("mail"),
            onState(state_, [id](AppState &s) { fireAndForget(s.actions().openById(id), QStringLiteral("Mail açma")); })};
}

PaletteItem PaletteViewModel::questionEntry(const QString &query) const
{
    return {QStringLiteral("Tolvi AI'a sor: \"") + query + QLatin1Char('"'), {}, {}, QStringLiteral("Tolvi AI"), QStringLiteral("sparkle"),
            onState(state_, [query](AppState &s) {
                if (!s.assistant().assistantOpen())
                    s.assistant().toggleAssistant();
                fireAndForget(s.assistant().ask(query), QStringLiteral("Tolvi AI"));
            })};
}
