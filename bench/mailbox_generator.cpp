#include "mailbox_generator.h"

#include "core/attachment_info.h"

#include <QStringList>

std::uint64_t BenchRandom::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

qint64 BenchRandom::range(qint64 lo, qint64 hi)
{
    const std::uint64_t span = std::uint64_t(hi - lo) + 1;
    return lo + qint64(next() % span);
}

namespace {

const char *const kTurkishWords[] = {
    "toplantı", "teklif", "fatura", "sözleşme", "müşteri", "tedarikçi", "ödeme", "sipariş",
    "güncelleme", "değişiklik", "onay", "rapor", "bütçe", "çeyrek", "şube", "genel", "müdürlük",
    "İstanbul", "İzmir", "Ankara", "Eskişehir", "Muğla", "Çanakkale", "Şanlıurfa", "Ağrı",
    "ürün", "hizmet", "kargo", "teslimat", "iade", "garanti", "destek", "talep", "şikâyet",
    "görüşme", "yarın", "bugün", "haftaya", "öğleden", "sonra", "lütfen", "teşekkürler",
    "bilgilerinize", "sunarım", "ekte", "dosya", "ilgili", "konu", "hakkında", "acil", "önemli",
    "İNDİRİM", "DUYURU", "ÖNEMLİ", "BİLGİLENDİRME", "ŞİRKET", "DAĞITIM", "GÜNCEL", "ÇAĞRI",
    "İnsan", "Kaynakları", "Şirketimiz", "Öneriler", "Ürünler", "Çalışma", "Ğ", "ağaç", "dağ",
    "yoğun", "değerlendirme", "iş", "birliği", "proje", "aşama", "süreç", "kapsam", "çıktı",
    "gözden", "geçirme", "imza", "kaşe", "noter", "vergi", "levha", "beyanname", "muhasebe",
    "yazılım", "sunucu", "yedekleme", "erişim", "şifre", "güvenlik", "kullanıcı", "hesap",
    "kayıt", "işlem", "belge", "örnek", "şablon", "taslak", "son", "hâl", "kâr", "zarar",
    "ılık", "ışık", "çiçek", "şeker", "üzüm", "öğretmen", "eğitim", "sınav", "katılım",
};

const char *const kEnglishWords[] = {
    "meeting", "proposal", "invoice", "contract", "customer", "supplier", "payment", "order",
    "update", "change", "approval", "report", "budget", "quarter", "branch", "general", "office",
    "product", "service", "shipping", "delivery", "return", "warranty", "support", "request",
    "tomorrow", "today", "next", "week", "afternoon", "please", "thanks", "regards", "attached",
    "file", "regarding", "about", "urgent", "important", "review", "schedule", "deadline",
    "release", "server", "backup", "access", "password", "security", "account", "record",
    "document", "template", "draft", "final", "profit", "loss", "training", "feedback", "team",
    "Newsletter", "Weekly", "Digest", "Monday", "Friday", "Q3", "KPI", "ROI", "roadmap",
};

const char *const kFirstNames[] = {
    "Ayşe", "Fatma", "Çağla", "Şule", "Gülşen", "Özlem", "Ümran", "Işıl", "İpek", "Büşra",
    "Mehmet", "Ahmet", "İlker", "Göktuğ", "Özgür", "Ümit", "Çağrı", "Şükrü", "Oğuz", "Barış",
    "Emily", "John", "Sarah", "Michael", "Anna", "David", "Ece", "Deniz", "Tuğba", "Doğan",
};

const char *const kLastNames[] = {
    "Yılmaz", "Şahin", "Öztürk", "Çelik", "Doğan", "Güneş", "Aydın", "Özdemir", "Kılıç", "Arslan",
    "Koç", "Kurt", "Şimşek", "Erdoğan", "Yıldız", "Çakır", "Güler", "Uçar", "İnce", "Ağaoğlu",
    "Smith", "Johnson", "Brown", "Miller", "Wilson",
};

const char *const kDomains[] = {
    "tolvi.com.tr", "ornek.com.tr", "firma.net", "tedarik.com.tr", "example.com", "mail.example.org",
    "gmail.com", "outlook.com", "kargo-hizmet.com", "muhasebe.gen.tr",
};

const char *const kSubjectPrefixes[] = {"", "", "", "", "Re: ", "YNT: ", "Fwd: ", "İLT: ", "[Duyuru] ", "ÖNEMLİ: "};

const char *const kGreetings[] = {
    "Merhaba %1,", "Sayın %1,", "İyi günler %1 Hanım,", "Değerli %1,", "Hi %1,", "Dear %1,", "Selamlar,",
};

const char *const kClosings[] = {
    "Saygılarımla,", "İyi çalışmalar,", "Teşekkürler,", "Kolay gelsin,", "Best regards,", "Thanks,",
};

struct AttachmentKind {
    const char *extension;
    const char *mime;
    qint64 minSize;
    qint64 maxSize;
};

const AttachmentKind kAttachmentKinds[] = {
    {"pdf", "application/pdf", 40'000, 2'500'000},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 15'000, 900'000},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 10'000, 1'200'000},
    {"jpg", "image/jpeg", 60'000, 4'000'000},
    {"png", "image/png", 8'000, 1'500'000},
    {"zip", "application/zip", 100'000, 9'000'000},
    {"eml", "message/rfc822", 4'000, 300'000},
    {"txt", "text/plain", 200, 40'000},
};

const char *const kFileStems[] = {
    "Teklif_2025_Şubat", "toplantı notları", "bütçe-özeti", "Fatura_İADE", "sözleşme taslağı",
    "IMG_4821", "Ekran görüntüsü", "Sipariş Listesi", "quarterly_report", "ÇALIŞMA PLANI",
    "Ödeme Dekontu", "vergi_levhası", "Kargo Takip", "müşteri-listesi", "Şirket Sunumu",
};

QStringList toList(const char *const *items, std::size_t count)
{
    QStringList out;
    out.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        out << QString::fromUtf8(items[i]);
    return out;
}

template <std::size_t N>
QStringList toList(const char *const (&items)[N])
{
    return toList(items, N);
}

const QString &pickFrom(BenchRandom &rnd, const QStringList &list)
{
    return list.at(qsizetype(rnd.range(0, list.size() - 1)));
}

// Turkish letters to the ASCII an address would carry.
QString asciiMailboxName(const QString &name)
{
    QString out;
    for (const QChar ch : name) {
        switch (ch.unicode()) {
        case u'ç': case u'Ç': out += u'c'; break;
        case u'ğ': case u'Ğ': out += u'g'; break;
        case u'ı': case u'İ': case u'I': out += u'i'; break;
        case u'ö': case u'Ö': out += u'o'; break;
        case u'ş': case u'Ş': out += u's'; break;
        case u'ü': case u'Ü': out += u'u'; break;
        case u' ': out += u'.'; break;
        default: out += ch.toLower(); break;
        }
    }
    return out;
}

struct Person {
    QString name;
    QString email;
    QString first;
    QString formatted() const { return name + QStringLiteral(" <") + email + u'>'; }
};

class Builder {
public:
    explicit Builder(std::uint64_t seed)
        : rnd_(seed), turkish_(toList(kTurkishWords)), english_(toList(kEnglishWords)),
          prefixes_(toList(kSubjectPrefixes)), greetings_(toList(kGreetings)), closings_(toList(kClosings)),
          stems_(toList(kFileStems))
    {
        const QStringList first = toList(kFirstNames);
        const QStringList last = toList(kLastNames);
        const QStringList domains = toList(kDomains);
        for (int i = 0; i < 240; ++i) {
            Person p;
            p.first = pickFrom(rnd_, first);
            p.name = p.first + u' ' + pickFrom(rnd_, last);
            QString local = asciiMailboxName(p.name);
            if (rnd_.chance(20))
                local += QString::number(rnd_.range(1, 99));
            p.email = local + u'@' + pickFrom(rnd_, domains);
            people_ << p;
        }
    }

    QList<SyntheticMail> build(int n)
    {
        QList<SyntheticMail> mails;
        mails.reserve(n);
        // The newest mail is dated 2025-03-01 00:00 UTC; older ones lie minutes to hours before.
        qint64 date = 1740787200000LL;
        QList<qint64> gaps;
        gaps.reserve(n);
        for (int i = 0; i < n; ++i)
            gaps << rnd_.range(1, 300) * 60'000LL;
        for (int i = n - 1; i >= 0; --i)
            date -= gaps.at(i);
        for (int i = 0; i < n; ++i) {
            date += gaps.at(i);
            mails << mail(qint64(i) + 1, date, mails);
        }
        return mails;
    }

private:
    const Person &person() { return people_.at(qsizetype(rnd_.range(0, people_.size() - 1))); }

    const QString &word(bool english)
    {
        return english ? pickFrom(rnd_, english_) : pickFrom(rnd_, turkish_);
    }

    QString sentence(bool english)
    {
        QString s;
        const int words = int(rnd_.range(5, 16));
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                s += rnd_.chance(6) ? QStringLiteral(", ") : QStringLiteral(" ");
            // Mails written in one language still borrow words from the other.
            s += word(rnd_.chance(12) ? !english : english);
        }
        if (!s.isEmpty() && s.at(0).isLower())
            s[0] = s.at(0) == u'i' ? QChar(u'İ') : s.at(0).toUpper();
        if (rnd_.chance(10))
            s += QStringLiteral(" (ref. ") + QString::number(rnd_.range(10000, 99999)) + u')';
        s += rnd_.chance(15) ? u'?' : u'.';
        return s;
    }

    QString subject(bool english)
    {
        QString s = pickFrom(rnd_, prefixes_);
        const qsizetype target = rnd_.range(20, 80);
        while (s.size() < target) {
            QString w = word(english);
            if (s.size() + 1 + w.size() > 80)
                break;
            if (!s.isEmpty() && !s.endsWith(u' '))
                s += u' ';
            s += w;
        }
        while (s.size() < 20)
            s += QStringLiteral(" #") + QString::number(rnd_.range(100, 999));
        return s.left(80);
    }

    QString body(bool english, const Person &to, const Person &from, const QString &quoted)
    {
        // Mostly 1-8 KB, a few 30-60 KB (long threads, pasted reports).
        const qsizetype target = rnd_.chance(3) ? rnd_.range(30'000, 60'000) : rnd_.range(1'000, 8'000);
        QString b;
        b.reserve(target + 200);
        const QString &greeting = pickFrom(rnd_, greetings_);
        b += greeting.contains(QStringLiteral("%1")) ? greeting.arg(to.first) : greeting;
        b += QStringLiteral("\n\n");
        const qsizetype ownText = quoted.isEmpty() ? target : target * 2 / 3;
        while (b.size() < ownText) {
            const int sentences = int(rnd_.range(2, 6));
            for (int k = 0; k < sentences && b.size() < ownText; ++k) {
                if (k > 0)
                    b += u' ';
                b += sentence(english);
            }
            b += QStringLiteral("\n\n");
        }
        b += pickFrom(rnd_, closings_) + u'\n' + from.name + u'\n' + from.email + u'\n';
        if (!quoted.isEmpty()) {
            b += QStringLiteral("\n") + to.name + QStringLiteral(" yazdı:\n");
            for (const QString &line : quoted.split(u'\n')) {
                if (b.size() >= target)
                    break;
                b += QStringLiteral("> ") + line + u'\n';
            }
        }
        return b;
    }

    QString attachmentsJson(qint64 &totalSize)
    {
        QList<AttachmentInfo> list;
        const int count = int(rnd_.range(1, 3));
        for (int k = 0; k < count; ++k) {
            const AttachmentKind &kind = rnd_.pick(kAttachmentKinds);
            AttachmentInfo a;
            a.part = QString::number(k + 2);
            QString stem = pickFrom(rnd_, stems_);
            if (rnd_.chance(40))
                stem += QStringLiteral("_") + QString::number(rnd_.range(1, 40));
            a.filename = stem + u'.' + QString::fromLatin1(kind.extension);
            a.mime = QString::fromLatin1(kind.mime);
            a.size = rnd_.range(kind.minSize, kind.maxSize);
            totalSize += a.size;
            list << a;
        }
        return AttachmentInfo::encodeList(list);
    }

    QString recipients(int lo, int hi)
    {
        QStringList out;
        const int count = int(rnd_.range(lo, hi));
        for (int k = 0; k < count; ++k)
            out << person().formatted();
        return out.join(QStringLiteral(", "));
    }

    SyntheticMail mail(qint64 uid, qint64 date, const QList<SyntheticMail> &earlier)
    {
        SyntheticMail m;
        m.uid = uid;
        m.date = date;
        const bool english = rnd_.chance(30);
        const Person &from = person();
        const Person &to = person();
        m.fromName = from.name;
        m.fromEmail = from.email;
        m.messageId = QStringLiteral("<%1.%2@%3>")
                          .arg(QString::number(rnd_.next(), 16), QString::number(uid), from.email.section(u'@', 1));
        m.toList = to.formatted();
        if (rnd_.chance(45))
            m.toList += QStringLiteral(", ") + recipients(1, 3);
        if (rnd_.chance(40))
            m.ccList = recipients(1, 3);
        if (rnd_.chance(8))
            m.replyTo = person().formatted();

        QString quoted;
        const SyntheticMail *parent = nullptr;
        if (!earlier.isEmpty() && rnd_.chance(35))
            parent = &earlier.at(qsizetype(rnd_.range(qMax<qint64>(0, earlier.size() - 200), earlier.size() - 1)));
        if (parent) {
            m.inReplyTo = parent->messageId;
            m.refs = parent->refs.isEmpty() ? parent->messageId : parent->refs + u' ' + parent->messageId;
            // Long threads keep only the last few references, as mailers do.
            const QStringList ids = m.refs.split(u' ');
            if (ids.size() > 8)
                m.refs = ids.mid(ids.size() - 8).join(u' ');
            const QString re = english ? QStringLiteral("Re: ") : QStringLiteral("YNT: ");
            QString base = parent->subject;
            for (const QString &p : {QStringLiteral("Re: "), QStringLiteral("YNT: ")})
                if (base.startsWith(p))
                    base = base.mid(p.size());
            m.subject = (re + base).left(80);
            quoted = parent->bodyText.left(6'000);
        } else {
            m.subject = subject(english);
        }

        m.bodyText = body(english, to, from, quoted);
        m.snippet = m.bodyText.simplified().left(220);
        qint64 attachmentBytes = 0;
        if (rnd_.chance(30))
            m.attachments = attachmentsJson(attachmentBytes);
        m.size = 600 + m.subject.toUtf8().size() + m.bodyText.toUtf8().size() + attachmentBytes * 4 / 3;
        m.bulk = rnd_.chance(12);
        m.seen = rnd_.chance(70);
        m.flagged = rnd_.chance(5);
        m.answered = rnd_.chance(15);
        return m;
    }

    BenchRandom rnd_;
    QStringList turkish_;
    QStringList english_;
    QStringList prefixes_;
    QStringList greetings_;
    QStringList closings_;
    QStringList stems_;
    QList<Person> people_;
};

} // namespace

ColumnValues SyntheticMail::columns(qint64 accountId, qint64 folderId) const
{
    return {
        {QStringLiteral("account_id"), accountId},
        {QStringLiteral("folder_id"), folderId},
        {QStringLiteral("uid"), uid},
        {QStringLiteral("message_id"), messageId},
        {QStringLiteral("in_reply_to"), inReplyTo},
        {QStringLiteral("from_name"), fromName},
        {QStringLiteral("from_email"), fromEmail},
        {QStringLiteral("to_list"), toList},
        {QStringLiteral("cc_list"), ccList},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("date"), date},
        {QStringLiteral("snippet"), snippet},
        {QStringLiteral("body_text"), bodyText},
        {QStringLiteral("body_html"), QStringLiteral("")},
        {QStringLiteral("has_body"), 1},
        {QStringLiteral("size"), size},
        {QStringLiteral("has_attachments"), attachments.isEmpty() ? 0 : 1},
        {QStringLiteral("is_seen"), int(seen)},
        {QStringLiteral("is_flagged"), int(flagged)},
        {QStringLiteral("is_answered"), int(answered)},
        {QStringLiteral("is_bulk"), int(bulk)},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("refs"), refs},
        {QStringLiteral("reply_to"), replyTo},
    };
}

QString SyntheticMail::headText() const
{
    return QStringList{subject, fromName, fromEmail, toList, ccList}.join(u' ');
}

QString SyntheticMail::bodyIndexText() const
{
    return snippet + u' ' + bodyText;
}

QString SyntheticMail::attIndexText() const
{
    return attachments;
}

QList<SyntheticMail> generateMailbox(int n, std::uint64_t seed)
{
    return Builder(seed).build(n);
}
