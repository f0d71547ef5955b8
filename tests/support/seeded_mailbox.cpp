/*
 * Fills the store with a fixed set of accounts, folders, mails, contacts and directory entries,
 * and finds their row ids again by readable keys. seed() turns the tables into rows in an order
 * where later steps use ids from earlier ones: accounts, folders, mails, then contacts. The ids go
 * into hashes that account(), folder() and mail() read, while keyOf() and keys() go the other way,
 * so a test can compare query results as lists of keys.
 */
#include "seeded_mailbox.h"

#include "model/account.h"
#include "model/attachment_info.h"
#include "model/contact.h"

#include <stdexcept>

namespace {

constexpr qint64 kHour = SeededMailbox::kHour;
constexpr qint64 kDay = SeededMailbox::kDay;

const char *const kAyse = "Ayşe Yılmaz <ayse@tolvi.com.tr>";
const char *const kMehmet = "Mehmet Kaya <mehmet@tolvi.com.tr>";
const char *const kSule = "Şule Doğan <sule@tolvi.com.tr>";

// account is a key of accounts_, not an address. path identifies the folder within its account and
// is what folder() looks up; name is stored beside it and may differ, as for "api" with path
// "INBOX" and name "Gelen Kutusu".
struct FolderSeed {
    const char *account;
    const char *path;
    const char *name;
    FolderRole role;
};

// Every account and folder pair used in kMails needs a row here, or folder() throws while seeding.
// The reverse does not hold: "Projeler" of "imap" and "Arşiv" of "api" stay without mail.
const FolderSeed kFolders[] = {
    {"imap", "INBOX", "INBOX", FolderRole::inbox},
    {"imap", "Sent", "Sent", FolderRole::sent},
    {"imap", "Drafts", "Drafts", FolderRole::drafts},
    {"imap", "Archive", "Archive", FolderRole::archive},
    {"imap", "Junk", "Junk", FolderRole::junk},
    {"imap", "Trash", "Trash", FolderRole::trash},
    {"imap", "Projeler", "Projeler", FolderRole::other},
    {"imap", "Projeler/Tolvi", "Tolvi", FolderRole::other},
    {"imap", "Müşteriler", "Müşteriler", FolderRole::other},
    {"api", "INBOX", "Gelen Kutusu", FolderRole::inbox},
    {"api", "Sent", "Gönderilmiş", FolderRole::sent},
    {"api", "Arşiv", "Arşiv", FolderRole::archive},
    {"api", "Junk", "Önemsiz", FolderRole::junk},
    {"api", "Trash", "Çöp Kutusu", FolderRole::trash},
    {"arsiv", "Gelen Kutusu", "Gelen Kutusu", FolderRole::inbox},
    {"arsiv", "Gönderilmiş Öğeler", "Gönderilmiş Öğeler", FolderRole::sent},
    {"arsiv", "Eski Projeler", "Eski Projeler", FolderRole::other},
};

// One mail; from and to are "Name <address>" or a bare address. file is one attachment's
// name ('' for none); its type follows the extension.
struct MailSeed {
    // Must be unique: a second row with the same key would replace the first in mails_ and stand
    // twice in mailOrder_.
    const char *key;
    const char *account;
    const char *folder;
    // In milliseconds: 2 * kHour dates a mail at 07:00 UTC on the day of kNow.
    qint64 age; // before kNow
    const char *from;
    const char *to;
    const char *subject;
    const char *body;
    // Written with its angle brackets. Two mails may share one, which is how the archive copies
    // are made; empty means the mail has none.
    const char *messageId = "";
    // Message-IDs separated by spaces. "proje_3" refers to the second mail as "PROJE-2" in
    // capitals, though that mail's own ID is in small letters, so matching this reference means
    // ignoring case.
    const char *refs = "";
    const char *cc = "";
    const char *file = "";
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    // Together with an empty classifiedBy this marks a mail that was not classified, such as
    // "spam" or "taslak"; the rows that set a category also set classifiedBy.
    const char *category = "unknown";
    bool important = false;
    bool needsReply = false;
    const char *classifiedBy = "";
    int attState = 0;
    const char *attText = "";
};

// Ages are distinct, so every list by date has one order.
const MailSeed kMails[] = {
    // The offer and its archived copy (same Message-ID).
    {.key = "teklif", .account = "imap", .folder = "INBOX", .age = 2 * kHour,
     .from = "Çağrı Öğüt <cagri@musteri.com.tr>", .to = kAyse, .subject = "Şubat teklifi",
     .body = "Merhaba Ayşe Hanım, ekte şubat ayı fiyat teklifimizi bulabilirsiniz. Çiçek siparişi de dahildir.",
     .messageId = "<teklif-1@musteri.com.tr>", .file = "Teklif_Şubat_2025.pdf",
     .category = "customer", .important = true, .needsReply = true, .classifiedBy = "ai"},
    {.key = "teklif_arsiv", .account = "arsiv", .folder = "Gelen Kutusu", .age = 3 * kHour,
     .from = "Çağrı Öğüt <cagri@musteri.com.tr>", .to = kAyse, .subject = "Şubat teklifi",
     .body = "Merhaba Ayşe Hanım, ekte şubat ayı fiyat teklifimizi bulabilirsiniz. Çiçek siparişi de dahildir.",
     .messageId = "<teklif-1@musteri.com.tr>", .file = "Teklif_Şubat_2025.pdf",
     .category = "customer", .important = true, .classifiedBy = "rule"},
    // Archive-only mail: two copies of one mail inside the archive, one without Message-ID.
    {.key = "eski_arsiv", .account = "arsiv", .folder = "Gelen Kutusu", .age = 400 * kDay,
     .from = "Çağrı Öğüt <cagri@musteri.com.tr>", .to = kAyse, .subject = "2019 sözleşmesi",
     .body = "Sözleşmenin imzalı kopyası ektedir.", .messageId = "<eski-2019@musteri.com.tr>",
     .file = "Sözleşme_2019.docx", .category = "customer", .classifiedBy = "rule"},
    {.key = "eski_arsiv_kopya", .account = "arsiv", .folder = "Eski Projeler", .age = 400 * kDay + kHour,
     .from = "Çağrı Öğüt <cagri@musteri.com.tr>", .to = kAyse, .subject = "2019 sözleşmesi",
     .body = "Sözleşmenin imzalı kopyası ektedir.", .messageId = "<eski-2019@musteri.com.tr>", .seen = true,
     .category = "customer", .classifiedBy = "rule"},
    {.key = "arsiv_gonderilen", .account = "arsiv", .folder = "Gönderilmiş Öğeler", .age = 401 * kDay,
     .from = kAyse, .to = "Çağrı Öğüt <cagri@musteri.com.tr>", .subject = "Sözleşme imzası",
     .body = "İmzalı sözleşmeyi gönderiyorum.", .messageId = "<arsiv-yanit-1@tolvi.com.tr>", .seen = true,
     .flagged = true, .category = "other", .classifiedBy = "rule"},
    {.key = "arsiv_kimliksiz", .account = "arsiv", .folder = "Eski Projeler", .age = 300 * kDay,
     .from = kSule, .to = kAyse, .subject = "Kimliksiz not", .body = "Eski proje arşivinden bir not.",
     .category = "internal", .classifiedBy = "rule"},

    // The service account's inbox.
    {.key = "celik", .account = "api", .folder = "INBOX", .age = 5 * kHour,
     .from = "ÖZGÜR ÇELİK <Ozgur@Celik-Insaat.com.tr>", .to = kMehmet, .subject = "İNŞAAT İHALESİ DUYURUSU",
     .body = "İHALE ŞARTNAMESİ EKTEDİR. SON BAŞVURU TARİHİ 10 MART.", .messageId = "<ihale-7@celik-insaat.com.tr>",
     .category = "supplier", .classifiedBy = "heuristic"},
    {.key = "celik_yanit", .account = "api", .folder = "Sent", .age = 4 * kHour,
     .from = kMehmet, .to = "ÖZGÜR ÇELİK <Ozgur@Celik-Insaat.com.tr>", .subject = "Ynt: inşaat ihalesi duyurusu",
     .body = "Teşekkürler, başvurumuzu hafta içinde iletiyoruz.", .messageId = "<ihale-7-yanit@tolvi.com.tr>",
     .seen = true},
    {.key = "bulten", .account = "api", .folder = "INBOX", .age = 6 * kHour,
     .from = "Tolvi Bülten <bulten@haber.tolvi.com.tr>", .to = "mehmet@tolvi.com.tr",
     .subject = "Haftalık bülten: ışık ve gölge", .body = "Bu hafta cicek festivali ve yeni ürünler.",
     .messageId = "<bulten-9@haber.tolvi.com.tr>", .file = "bulten.pdf", .category = "newsletter",
     .classifiedBy = "rule", .attState = 1, .attText = "Festival programı"},
    {.key = "bildirim", .account = "api", .folder = "INBOX", .age = 7 * kHour,
     .from = "Kargo Takip <bildirim@kargo.com.tr>", .to = "mehmet@tolvi.com.tr", .subject = "Kargonuz yola çıktı",
     .body = "Gönderiniz dağıtıma çıkmıştır.", .messageId = "<kargo-3@kargo.com.tr>", .seen = true,
     .category = "notification", .classifiedBy = "rule"},
    {.key = "ic_yazisma", .account = "api", .folder = "INBOX", .age = 8 * kHour,
     .from = kSule, .to = kMehmet, .subject = "Toplantı notları", .body = "Dünkü toplantının notlarını paylaşıyorum.",
     .messageId = "<toplanti-4@tolvi.com.tr>", .cc = kAyse, .answered = true, .category = "internal",
     .needsReply = true, .classifiedBy = "ai"},
    {.key = "yanit_bekliyor", .account = "api", .folder = "INBOX", .age = 9 * kHour,
     .from = "İlker Ünal <ilker@tolvi.com.tr>", .to = kMehmet, .subject = "Bütçe onayı",
     .body = "Bütçe tablosunu onaylar mısınız?", .messageId = "<butce-5@tolvi.com.tr>", .seen = true,
     .category = "internal", .important = true, .needsReply = true, .classifiedBy = "user"},
    {.key = "api_cop", .account = "api", .folder = "Trash", .age = 12 * kHour,
     .from = "Çağrı Öğüt <cagri@musteri.com.tr>", .to = kMehmet, .subject = "Eski teklif",
     .body = "Geçen yılın fiyatları.", .messageId = "<eski-teklif@musteri.com.tr>", .category = "customer",
     .important = true, .classifiedBy = "ai"},

    // The IMAP account.
    {.key = "spam", .account = "imap", .folder = "Junk", .age = 10 * kHour,
     .from = "Kazandınız <promo@odul.example>", .to = kAyse, .subject = "Tebrikler! Ödül kazandınız",
     .body = "Hemen tıklayın.", .messageId = "<promo-1@odul.example>"},
    {.key = "taslak", .account = "imap", .folder = "Drafts", .age = 11 * kHour,
     .from = kAyse, .to = "Çağrı Öğüt <cagri@musteri.com.tr>", .subject = "Taslak: fiyat listesi",
     .body = "Fiyat listesi taslağı.", .file = "Fiyat_Listesi.xlsx", .seen = true},
    {.key = "ozel_karakter", .account = "imap", .folder = "Müşteriler", .age = 13 * kHour,
     .from = "Alt Çizgi <a_b@ornek.com>", .to = kAyse, .subject = "İndirim %50_kampanya",
     .body = "Kampanya koşulları ekte.", .messageId = "<kampanya-1@ornek.com>", .seen = true,
     .category = "customer", .classifiedBy = "rule"},
    {.key = "ozel_karakter_yanit", .account = "imap", .folder = "Sent", .age = 12 * kHour + 30 * SeededMailbox::kMinute,
     .from = kAyse, .to = "Alt Çizgi <a_b@ornek.com>", .subject = "Re: İNDİRİM %50_KAMPANYA",
     .body = "Koşulları inceledik.", .messageId = "<kampanya-yanit@tolvi.com.tr>", .seen = true},
    {.key = "bayrakli_okunmus", .account = "imap", .folder = "Archive", .age = 30 * kHour,
     .from = "Zeynep Işık <zeynep@isik-lojistik.com>", .to = kAyse, .subject = "Teslimat takvimi",
     .body = "Mart teslimat takvimi ektedir.", .messageId = "<takvim-2@isik-lojistik.com>", .seen = true,
     .flagged = true, .category = "customer", .important = true, .classifiedBy = "ai"},
    {.key = "eski_ekli", .account = "imap", .folder = "Archive", .age = 60 * kDay,
     .from = "Zeynep Işık <zeynep@isik-lojistik.com>", .to = kAyse, .subject = "Geçen yılın faturası",
     .body = "Fatura ektedir.", .messageId = "<fatura-2024@isik-lojistik.com>", .file = "Fatura_2024.pdf",
     .seen = true, .category = "other", .classifiedBy = "rule"},

    // The conversation "Proje planı".
    {.key = "proje_yabanci", .account = "imap", .folder = "INBOX", .age = 24 * kHour,
     .from = "Kerem Ak <kerem@baska.com>", .to = "destek@baska.com", .subject = "Proje planı",
     .body = "Başka bir ekibin proje planı.", .messageId = "<kerem-1@baska.com>"},
    {.key = "proje_cop", .account = "imap", .folder = "Trash", .age = 48 * kHour,
     .from = kSule, .to = kAyse, .subject = "Re: Proje planı", .body = "Silinen bir yanıt.",
     .messageId = "<proje-cop@tolvi.com.tr>", .refs = "<proje-1@tolvi.com.tr>", .seen = true},
    {.key = "proje_eki", .account = "imap", .folder = "Müşteriler", .age = 60 * kHour,
     .from = "Deniz Kara <deniz@musteri.com.tr>", .to = kAyse, .subject = "Proje planı (ek dosyalar)",
     .body = "Plana eklenecek dosyalar.", .messageId = "<deniz-1@musteri.com.tr>", .refs = "<proje-1@tolvi.com.tr>",
     .seen = true},
    {.key = "proje_3", .account = "imap", .folder = "Projeler/Tolvi", .age = 72 * kHour,
     .from = kSule, .to = kAyse, .subject = "YNT: Re: Proje Planı", .body = "Önerileri plana ekledim.",
     .messageId = "<proje-3@tolvi.com.tr>", .refs = "<proje-1@tolvi.com.tr> <PROJE-2@tolvi.com.tr>",
     .category = "internal", .classifiedBy = "rule"},
    {.key = "proje_2", .account = "imap", .folder = "Sent", .age = 96 * kHour,
     .from = kAyse, .to = kSule, .subject = "Re: Proje planı", .body = "İnceledim, iki küçük önerim var.",
     .messageId = "<proje-2@tolvi.com.tr>", .refs = "<proje-1@tolvi.com.tr>", .seen = true},
    {.key = "proje_1", .account = "imap", .folder = "INBOX", .age = 120 * kHour,
     .from = kSule, .to = kAyse, .subject = "Proje planı", .body = "Yeni proje planını inceleyebilir misin?",
     .messageId = "<proje-1@tolvi.com.tr>", .seen = true},
};

// "Name <address>" or a bare address.
std::pair<QString, QString> splitAddress(const QString &text)
{
    // The last '<' starts the address, so a name may hold one itself. For "Name <address>" open is
    // 5: left(5) trims to "Name", and mid(6) is "address>", which then loses its last character.
    const qsizetype open = text.lastIndexOf(u'<');
    if (open < 0)
        return {QString(), text.trimmed()};
    // chopped(1) drops the last character whatever it is, so the text must end in '>' with nothing
    // after it. Case is kept, so "celik" is stored with capitals in its address.
    return {text.left(open).trimmed(), text.mid(open + 1).chopped(1).trimmed()};
}

// The comparison is case-sensitive and looks at the end of the name only: "x.pdf" is a PDF, while
// "x.PDF" and a name without extension fall through to the general type.
QString mimeOf(const QString &file)
{
    if (file.endsWith(QLatin1String(".pdf")))
        return QStringLiteral("application/pdf");
    if (file.endsWith(QLatin1String(".docx")))
        return QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    if (file.endsWith(QLatin1String(".xlsx")))
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    return QStringLiteral("application/octet-stream");
}

Account imapAccount()
{
    Account a;
    a.email = QStringLiteral("ayse@tolvi.com.tr");
    a.displayName = QStringLiteral("Ayşe Yılmaz");
    a.username = a.email;
    a.imapHost = QStringLiteral("imap.tolvi.com.tr");
    a.imapPort = 993;
    a.smtpHost = QStringLiteral("smtp.tolvi.com.tr");
    a.smtpPort = 465;
    a.colorValue = 0xFF2563EB;
    return a;
}

// A local account: hosts, ports and user name stay at their defaults. ownerEmail repeats the
// address of imapAccount() and so ties the archive to that account, while email is one of its own,
// which keeps the two accounts apart by address.
Account archiveAccount()
{
    Account a;
    a.kind = AccountKind::local;
    a.email = QStringLiteral("arsiv-ayse@tolvi.local");
    a.displayName = QStringLiteral("Outlook arşivi · ayse@tolvi.com.tr");
    a.ownerEmail = QStringLiteral("ayse@tolvi.com.tr");
    a.colorValue = 0xFF6B7280;
    return a;
}

Contact contact(qint64 accountId, const char *name, const char *email, const char *company, bool favorite)
{
    Contact c;
    c.accountId = accountId;
    c.name = QString::fromUtf8(name);
    c.email = QString::fromUtf8(email);
    c.company = QString::fromUtf8(company);
    c.favorite = favorite;
    return c;
}

} // namespace

SeededMailbox::SeededMailbox()
{
    // The clock reads now through this, so a test that moves now moves the store's time as well.
    // That binds the store to this object's address, so the fixture must stay where it was built.
    // now is declared before db_, and is therefore set before the store opens and outlives it.
    db_ = AppDb::open([this] { return now; });
    // One transaction: one commit to disk instead of one per row.
    db_->runInTransaction([this] { seed(); });
}

void SeededMailbox::seed()
{
    accounts_.insert(QStringLiteral("imap"), db_->insertAccount(imapAccount()));
    accounts_.insert(QStringLiteral("api"),
                     db_->insertAccount(Account::api(0xFF16A34A, QStringLiteral("Mehmet Kaya"), QStringLiteral("mehmet@tolvi.com.tr"))));
    accounts_.insert(QStringLiteral("arsiv"), db_->insertAccount(archiveAccount()));

    for (const FolderSeed &f : kFolders) {
        // This local hides the method account() inside the loop, so the id comes from
        // accounts_.value(), which yields 0 for an unknown key instead of throwing. The account
        // keys in kFolders must be among the three inserted above.
        const QString account = QString::fromUtf8(f.account);
        const QString path = QString::fromUtf8(f.path);
        // The hash key joins account and path, since paths repeat between accounts: "imap/INBOX"
        // and "api/INBOX" are two folders. A path may hold slashes itself, as in
        // "imap/Projeler/Tolvi"; the account keys hold none, so the joined keys stay distinct.
        folders_.insert(account + u'/' + path,
                        db_->upsertFolder(accounts_.value(account), path, QString::fromUtf8(f.name), f.role).id);
    }

    // Highest uid given out so far in each folder. operator[] starts a new folder at 0, so its
    // first mail gets 1. Uids follow the table and not the dates: in the INBOX of "imap", "teklif"
    // gets 1, "proje_yabanci" 2 and "proje_1" 3, though "proje_1" is the oldest of them.
    QHash<qint64, qint64> lastUid;
    for (const MailSeed &m : kMails) {
        const QString key = QString::fromUtf8(m.key);
        const qint64 accountId = account(QString::fromUtf8(m.account));
        const qint64 folderId = folder(QString::fromUtf8(m.account), QString::fromUtf8(m.folder));
        // Only the sender is split into name and address; to and cc are stored as the table writes
        // them.
        const auto [fromName, fromEmail] = splitAddress(QString::fromUtf8(m.from));
        const QString body = QString::fromUtf8(m.body);
        const QString file = QString::fromUtf8(m.file);
        // Stays empty for a mail without file. has_attachments follows from this list and not from
        // the text: the body of "celik" speaks of an attached document, and the mail still gets 0.
        QList<AttachmentInfo> files;
        if (!file.isEmpty()) {
            AttachmentInfo a;
            a.part = QStringLiteral("2");
            a.filename = file;
            a.mime = mimeOf(file);
            a.size = 48'000;
            files << a;
        }
        // The column names must be those of the store. The date counts from kNow and not from now,
        // so it does not depend on the clock a test moves. The snippet is cut at 220 characters,
        // but every body in the table is shorter, so snippet and body_text hold the same text
        // here.
        const ColumnValues row{
            {QStringLiteral("account_id"), accountId},
            {QStringLiteral("folder_id"), folderId},
            {QStringLiteral("uid"), ++lastUid[folderId]},
            {QStringLiteral("message_id"), QString::fromUtf8(m.messageId)},
            {QStringLiteral("from_name"), fromName},
            {QStringLiteral("from_email"), fromEmail},
            {QStringLiteral("to_list"), QString::fromUtf8(m.to)},
            {QStringLiteral("cc_list"), QString::fromUtf8(m.cc)},
            {QStringLiteral("subject"), QString::fromUtf8(m.subject)},
            {QStringLiteral("date"), kNow - m.age},
            {QStringLiteral("snippet"), body.left(220)},
            {QStringLiteral("body_text"), body},
            {QStringLiteral("has_body"), 1},
            {QStringLiteral("has_attachments"), int(!files.isEmpty())},
            {QStringLiteral("attachments"), AttachmentInfo::encodeList(files)},
            {QStringLiteral("refs"), QString::fromUtf8(m.refs)},
            {QStringLiteral("is_seen"), int(m.seen)},
            {QStringLiteral("is_flagged"), int(m.flagged)},
            {QStringLiteral("is_answered"), int(m.answered)},
            {QStringLiteral("category"), QString::fromUtf8(m.category)},
            {QStringLiteral("important"), int(m.important)},
            {QStringLiteral("needs_reply"), int(m.needsReply)},
            {QStringLiteral("classified_by"), QString::fromUtf8(m.classifiedBy)},
            {QStringLiteral("att_state"), m.attState},
            {QStringLiteral("att_text"), QString::fromUtf8(m.attText)},
        };
        const qint64 id = db_->insertMail(row).value();
        // Message-IDs could not serve for this lookup: "teklif" and "teklif_arsiv" share one, and
        // "taslak" has none.
        mails_.insert(key, id);
        keysById_.insert(id, key);
        mailOrder_ << key;
    }

    const qint64 imap = account(QStringLiteral("imap"));
    const qint64 api = account(QStringLiteral("api"));
    db_->upsertContact(contact(imap, "Çağrı Öğüt", "cagri@musteri.com.tr", "Müşteri A.Ş.", true));
    db_->upsertContact(contact(imap, "Zeynep Işık", "zeynep@isik-lojistik.com", "Işık Lojistik", false));
    db_->upsertContact(contact(imap, "Alt Çizgi", "a_b@ornek.com", "Örnek", false));
    // The address of the sender of "celik", but in small letters, so linking this contact to the
    // mail depends on ignoring case.
    db_->upsertContact(contact(api, "ÖZGÜR ÇELİK", "ozgur@celik-insaat.com.tr", "ÇELİK İNŞAAT", false));
    // The name starts with "%", which in a LIKE pattern matches any text unless it is escaped. The
    // company is empty here.
    db_->upsertContact(contact(api, "%100 Destek", "destek@ornek.com", "", false));
    db_->upsertContact(contact(api, "İlker Ünal", "ilker@tolvi.com.tr", "Tolvi", true));
    // The entries meet the contacts in several ways: one repeats an address under another name,
    // one repeats both address and name, one is the account's own address. The "axb" entry stands
    // against the "a_b" contact: "_" in an unescaped LIKE pattern matches any one character, so
    // "a_b" would find both.
    db_->replaceDirectory(api, {
        {QStringLiteral("sule@tolvi.com.tr"), QStringLiteral("Şule Doğan")},
        {QStringLiteral("cagri@musteri.com.tr"), QStringLiteral("Çağrı Öğüt (Dizin)")},
        {QStringLiteral("ilker@tolvi.com.tr"), QStringLiteral("İlker Ünal")},
        {QStringLiteral("mehmet@tolvi.com.tr"), QStringLiteral("Mehmet Kaya")},
        {QStringLiteral("axb@ornek.com"), QStringLiteral("Ax B")},
        {QStringLiteral("ayse@tolvi.com.tr"), QStringLiteral("Ayşe Yılmaz")},
    });
}

// A mistyped key throws instead of yielding 0, which a query would take as an ordinary id and
// might answer with an empty list.
qint64 SeededMailbox::account(const QString &key) const
{
    const auto it = accounts_.constFind(key);
    if (it == accounts_.cend())
        throw std::invalid_argument("no seeded account " + key.toStdString());
    return *it;
}

// Looks up the path, not the stored name: for "api" the inbox is "INBOX" and "Gelen Kutusu"
// throws, while for "arsiv" "Gelen Kutusu" is the path. The match is exact, including case.
qint64 SeededMailbox::folder(const QString &accountKey, const QString &path) const
{
    const auto it = folders_.constFind(accountKey + u'/' + path);
    if (it == folders_.cend())
        throw std::invalid_argument("no seeded folder " + (accountKey + u'/' + path).toStdString());
    return *it;
}

qint64 SeededMailbox::mail(const QString &key) const
{
    const auto it = mails_.constFind(key);
    if (it == mails_.cend())
        throw std::invalid_argument("no seeded mail " + key.toStdString());
    return *it;
}

// Reads the row anew on each call, so changes made through db() show up. The key must be known and
// the mail must still be in the store.
MailItem SeededMailbox::item(const QString &key)
{
    return db_->mail(mail(key)).value();
}

// Does not throw, unlike mail(): an id such as 57 that seed() did not write becomes "?57", so a
// list with an unexpected mail can still be compared and shows which one it is.
QString SeededMailbox::keyOf(qint64 mailId) const
{
    return keysById_.value(mailId, QStringLiteral("?%1").arg(mailId));
}

// Keeps order, length and repeats of the input, so comparing the result with a list of keys checks
// the sorting of a query as well as its content.
QStringList SeededMailbox::keys(const QList<MailItem> &mails) const
{
    QStringList out;
    for (const MailItem &m : mails)
        out << keyOf(m.id);
    return out;
}
