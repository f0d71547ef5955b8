/*
 * Builds repeatable synthetic mailboxes and stores them in a database for the benchmarks. A seeded
 * generator feeds the Builder, which draws its people once and then makes one mail at a time, with
 * rising dates and replies that quote recent mails; MailboxStream hands these out until atEnd(),
 * and generateMailbox collects them in a list. storeMailbox spreads such a stream over three
 * accounts in batches, and describeStoredMailbox reads the same facts back from a store filled
 * earlier. Each draw moves the generator on, so adding, removing or reordering draws changes the
 * data that follows for a given seed.
 */
#include "mailbox_generator.h"

#include "bench_support.h"

#include "model/account.h"
#include "model/attachment_info.h"
#include "model/contact.h"
#include "store/app_db.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

// SplitMix64: the state moves on by a fixed odd step, and the shifts and multiplications scramble
// a copy of it. Unsigned arithmetic wraps the same way on every platform, so a seed gives the same
// sequence everywhere.
std::uint64_t BenchRandom::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Both ends are included: range(1, 3) has a span of 3 and gives 1, 2 or 3. hi must not be below
// lo; with hi = lo - 1 the span wraps to 0 and the modulo would divide by zero.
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

// %1 takes the recipient's first name. An entry may do without it, so body() looks for the
// placeholder before it calls arg().
const char *const kGreetings[] = {
    "Merhaba %1,", "Sayın %1,", "İyi günler %1 Hanım,", "Değerli %1,", "Hi %1,", "Dear %1,", "Selamlar,",
};

const char *const kClosings[] = {
    "Saygılarımla,", "İyi çalışmalar,", "Teşekkürler,", "Kolay gelsin,", "Best regards,", "Thanks,",
};

// Both sizes are in bytes and belong to the range; attachmentsJson() draws evenly between them.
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

// Takes the length from the array's type, so a table can grow without a count to change elsewhere.
template <std::size_t N>
QStringList toList(const char *const (&items)[N])
{
    return toList(items, N);
}

// The list must not be empty, since range(0, -1) has no valid result. The reference points into
// the list and lasts as long as the list stays unchanged.
const QString &pickFrom(BenchRandom &rnd, const QStringList &list)
{
    return list.at(qsizetype(rnd.range(0, list.size() - 1)));
}

// Turkish letters to the ASCII an address would carry.
QString asciiMailboxName(const QString &name)
{
    // Maps one UTF-16 unit at a time, so the length stays the same: "Işıl Çakır" becomes
    // "isil.cakir". A letter outside the cases below is only lowercased, so a new name with
    // another accent needs a case of its own.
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

} // namespace

// Made-up words of two to four syllables, 4 to 12 letters long. The position in the list is the
// word's frequency rank for zipfRank(), so the order matters. The result depends on nothing but
// the arguments, which lets twoTermSearch() rebuild the vocabulary later; a smaller count with the
// same seed gives the first words of the longer list.
QStringList tailVocabulary(int count, std::uint64_t seed)
{
    static const QString consonants = QStringLiteral("bcçdfgğhjklmnprsştvyz");
    static const QString vowels = QStringLiteral("aeıioöuü");
    // A changed seed keeps this sequence apart from the Builder's, which starts from the plain
    // seed.
    BenchRandom rnd(seed ^ 0x7A11ULL);
    QStringList words;
    QSet<QString> seen;
    // A repeated word is dropped and another one drawn, so the list reaches count with distinct
    // words. A count of 0 gives an empty list, which turns the tail off in sentence().
    while (words.size() < count) {
        QString w;
        const int syllables = int(rnd.range(2, 4));
        for (int k = 0; k < syllables; ++k) {
            w += consonants.at(qsizetype(rnd.range(0, consonants.size() - 1)));
            w += vowels.at(qsizetype(rnd.range(0, vowels.size() - 1)));
            if (rnd.chance(30))
                w += consonants.at(qsizetype(rnd.range(0, consonants.size() - 1)));
        }
        if (!seen.contains(w)) {
            seen.insert(w);
            words << w;
        }
    }
    return words;
}

// Holds the state of one run. The people and word lists are fixed once the constructor is done, so
// the references that person(), sender() and word() return stay valid while mails are made; rnd_,
// date_, made_ and recent_ move with each mail.
class MailboxStream::Builder {
public:
    Builder(std::uint64_t seed, const MailboxShape &shape)
        : rnd_(seed), shape_(shape), tail_(tailVocabulary(shape.tailWords, seed)), turkish_(toList(kTurkishWords)),
          english_(toList(kEnglishWords)),
          prefixes_(toList(kSubjectPrefixes)), greetings_(toList(kGreetings)), closings_(toList(kClosings)),
          stems_(toList(kFileStems))
    {
        const QStringList first = toList(kFirstNames);
        const QStringList last = toList(kLastNames);
        const QStringList domains = toList(kDomains);
        // At least one person is needed, because person() and sender() pick from this list. Two
        // people can end up with the same name or address; nothing here removes doubles. The order
        // of the list matters too: with skewed senders the first people write the most.
        for (int i = 0; i < shape_.people; ++i) {
            Person p;
            p.first = pickFrom(rnd_, first);
            p.name = p.first + u' ' + pickFrom(rnd_, last);
            QString local = asciiMailboxName(p.name);
            // About a fifth of the addresses get a number, which also tells apart some people of
            // the same name.
            if (rnd_.chance(20))
                local += QString::number(rnd_.range(1, 99));
            p.email = local + u'@' + pickFrom(rnd_, domains);
            people_ << p;
        }
    }

    // Draws all gaps first and walks back from the newest date, so that next() can add them again
    // and land exactly on it. With gaps of 5 and 10 minutes the start is 23:45, and the mails are
    // dated 23:50 and 00:00. It leaves made_ and recent_ alone, so it is for a single call before
    // the first next().
    void begin(int n)
    {
        // The newest mail is dated 2025-03-01 00:00 UTC; older ones lie minutes to hours before.
        date_ = 1740787200000LL;
        gaps_.clear();
        gaps_.reserve(n);
        for (int i = 0; i < n; ++i)
            gaps_ << rnd_.range(1, shape_.maxGapMinutes) * 60'000LL;
        for (int i = n - 1; i >= 0; --i)
            date_ -= gaps_.at(i);
    }

    // There is one gap per mail, so the number of gaps is the length of the run; with n = 0 this
    // is true at once.
    bool atEnd() const { return made_ >= gaps_.size(); }

    // Must not be called once atEnd() is true, as there is no gap left to read. The mail is built
    // before made_ and recent_ change, because mail() picks a parent among the earlier mails and
    // relies on recent_ holding the last made_ mails, or the last kReplyWindow of them.
    SyntheticMail next()
    {
        date_ += gaps_.at(made_);
        SyntheticMail m = mail(qint64(made_) + 1, date_);
        ++made_;
        recent_ << m;
        if (recent_.size() > kReplyWindow)
            recent_.removeFirst();
        return m;
    }

private:
    // Replies go to one of the last 200 mails.
    static constexpr qsizetype kReplyWindow = 200;

    const Person &person() { return people_.at(qsizetype(rnd_.range(0, people_.size() - 1))); }

    // Share of the words of a sentence taken from the long tail, when the shape has one.
    static constexpr int kTailPercent = 25;

    // Rank 0 is the most frequent; the chance of rank k falls off like 1/(k+1).
    qsizetype zipfRank(qsizetype count)
    {
        // u lies in [0, 1) in steps of a millionth.
        const double u = double(rnd_.range(0, 999'999)) / 1e6;
        // The exponential spreads u over 1 to count + 1 on a logarithmic scale. For 30000 words u
        // = 0 gives rank 0 and u = 0.5 gives exp(5.15) = 173, so rank 172: half of the draws fall
        // on the first 172 or so words. The clamp catches rounding at either end; count must be at
        // least 1.
        return std::clamp<qsizetype>(qsizetype(std::exp(u * std::log(double(count) + 1))) - 1, 0, count - 1);
    }

    // Senders: uniform, or skewed as in a real mailbox, where a few people write most mail
    // (the chance of the k-th person falls off like a power law).
    const Person &sender()
    {
        if (!shape_.skewedSenders)
            return person();
        const double u = double(rnd_.range(0, 999'999)) / 1e6;
        // The cube pulls the index towards 0: with 3000 people u = 0.5 gives 3000 * 0.125 = 375,
        // so half of the mails come from the first 375 people. As u stays below 1, the index stays
        // inside the list.
        return people_.at(qsizetype(double(people_.size()) * u * u * u));
    }

    const QString &word(bool english)
    {
        return english ? pickFrom(rnd_, english_) : pickFrom(rnd_, turkish_);
    }

    // Five to sixteen words, joined by spaces and now and then a comma. The language chosen for
    // the mail sets the main word list and the rules for the capital letter.
    QString sentence(bool english)
    {
        QString s;
        const int words = int(rnd_.range(5, 16));
        // A quarter of the words come from the tail if there is one; of the others 12 percent
        // switch language, so about 9 percent of all words are borrowed with a tail and 12 percent
        // without. With an empty tail the test stops before its draw, so such a shape uses fewer
        // random numbers per word.
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                s += rnd_.chance(6) ? QStringLiteral(", ") : QStringLiteral(" ");
            // Mails written in one language still borrow words from the other.
            if (!tail_.isEmpty() && rnd_.chance(kTailPercent))
                s += tail_.at(zipfRank(tail_.size()));
            else
                s += word(rnd_.chance(12) ? !english : english);
        }
        // Turkish pairs i with İ and ı with I, so the first letter needs the locale of the text.
        s = capitalized(s, QLocale(english ? QLocale::English : QLocale::Turkish));
        if (rnd_.chance(10))
            s += QStringLiteral(" (ref. ") + QString::number(rnd_.range(10000, 99999)) + u')';
        s += rnd_.chance(15) ? u'?' : u'.';
        return s;
    }

    // Adds words until a drawn length of 20 to 80 characters is reached. A word that would pass 80
    // together with its space is left out, so a subject ends on a whole word: at 75 characters an
    // 8-letter word would make 84, and the loop stops.
    QString subject(bool english)
    {
        QString s = pickFrom(rnd_, prefixes_);
        const qsizetype target = rnd_.range(20, 80);
        while (s.size() < target) {
            QString w = word(english);
            if (s.size() + 1 + w.size() > 80)
                break;
            // Most prefixes end in a space of their own, and a second one must not follow.
            if (!s.isEmpty() && !s.endsWith(u' '))
                s += u' ';
            s += w;
        }
        while (s.size() < 20)
            s += QStringLiteral(" #") + QString::number(rnd_.range(100, 999));
        return s.left(80);
    }

    // Lengths here count UTF-16 units; in UTF-8 the same text is longer, since letters such as ş
    // take two bytes. The target is a soft limit: the size is tested before a piece is added, so
    // the last sentence or quoted line, and the closing, can go past it.
    QString body(bool english, const Person &to, const Person &from, const QString &quoted)
    {
        // Mostly 1-8 KB, a few 30-60 KB (long threads, pasted reports).
        const qsizetype target = rnd_.chance(3) ? rnd_.range(30'000, 60'000) : rnd_.range(1'000, 8'000);
        QString b;
        b.reserve(target + 200);
        const QString &greeting = pickFrom(rnd_, greetings_);
        b += greeting.contains(QStringLiteral("%1")) ? greeting.arg(to.first) : greeting;
        b += QStringLiteral("\n\n");
        // A reply keeps a third of its length for the quote: with a target of 6000 the mail's own
        // text runs to about 4000, and quoted lines fill the rest.
        const qsizetype ownText = quoted.isEmpty() ? target : target * 2 / 3;
        while (b.size() < ownText) {
            const int sentences = int(rnd_.range(2, 6));
            // The size is tested inside the paragraph as well, so that a short mail does not
            // overshoot by up to five more sentences.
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
            // A parent that quotes an earlier mail has lines that already start with "> "; they
            // get another mark, so the depth of the thread shows as it does in real mail.
            for (const QString &line : quoted.split(u'\n')) {
                if (b.size() >= target)
                    break;
                b += QStringLiteral("> ") + line + u'\n';
            }
        }
        return b;
    }

    // Adds to totalSize without resetting it, so the caller starts it at 0. The sizes are drawn
    // for the record alone; no attachment content is made.
    QString attachmentsJson(qint64 &totalSize)
    {
        QList<AttachmentInfo> list;
        const int count = int(rnd_.range(1, 3));
        for (int k = 0; k < count; ++k) {
            const AttachmentKind &kind = rnd_.pick(kAttachmentKinds);
            AttachmentInfo a;
            // Part numbers start at 2, as in a multipart mail whose first part is the text.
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

    // Between lo and hi people, both included. They are drawn independently, so a person can
    // appear twice or also be the sender.
    QString recipients(int lo, int hi)
    {
        QStringList out;
        const int count = int(rnd_.range(lo, hi));
        for (int k = 0; k < count; ++k)
            out << person().formatted();
        return out.join(QStringLiteral(", "));
    }

    // Builds one complete mail. The order of the steps is part of the result, since they share one
    // random sequence, and some depend on others: the parent must be known before the subject and
    // the quote, and the body before the snippet and the size.
    SyntheticMail mail(qint64 uid, qint64 date)
    {
        SyntheticMail m;
        m.uid = uid;
        m.date = date;
        const bool english = rnd_.chance(30);
        const Person &from = sender();
        const Person &to = person();
        m.fromName = from.name;
        m.fromEmail = from.email;
        // The uid within the id keeps it distinct for the whole stream, even if the random part
        // came up twice. storeMailbox's archive copies keep this id, and that is how they are
        // recognized later.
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
        const qsizetype made = made_;
        // The range counts mails from the start of the run, while recent_ holds just the last
        // ones, so the number already dropped is subtracted. After 500 mails the draw is 300 to
        // 499, and less 300 it is an index of 0 to 199. The first mail has no parent to choose.
        // The pointer is good until next() changes recent_, which happens after this method
        // returns.
        if (made > 0 && rnd_.chance(35))
            parent = &recent_.at(qsizetype(rnd_.range(qMax<qint64>(0, made - kReplyWindow), made - 1)) - (made - recent_.size()));
        if (parent) {
            m.inReplyTo = parent->messageId;
            // The parent's own references come first and its id last, so the direct parent
            // survives when a long list is cut from the front.
            m.refs = parent->refs.isEmpty() ? parent->messageId : parent->refs + u' ' + parent->messageId;
            // Long threads keep only the last few references, as mailers do.
            const QStringList ids = m.refs.split(u' ');
            if (ids.size() > 8)
                m.refs = ids.mid(ids.size() - 8).join(u' ');
            const QString re = english ? QStringLiteral("Re: ") : QStringLiteral("YNT: ");
            QString base = parent->subject;
            // The parent's prefix goes before the new one is added, or prefixes would pile up
            // along a thread: an English reply to "YNT: Teklif" becomes "Re: Teklif".
            for (const QString &p : {QStringLiteral("Re: "), QStringLiteral("YNT: ")})
                if (base.startsWith(p))
                    base = base.mid(p.size());
            // The new prefix can push a subject of nearly 80 characters past the limit that
            // subject() keeps.
            m.subject = (re + base).left(80);
            quoted = parent->bodyText.left(6'000);
        } else {
            m.subject = subject(english);
        }

        m.bodyText = body(english, to, from, quoted);
        // Runs of white space are collapsed before the cut, so line breaks do not use up the 220
        // characters.
        m.snippet = m.bodyText.simplified().left(220);
        qint64 attachmentBytes = 0;
        if (rnd_.chance(30))
            m.attachments = attachmentsJson(attachmentBytes);
        // Text counts in UTF-8 bytes. Attachments count with the growth of base64, which turns 3
        // bytes into 4 characters: 30,000 bytes add 40,000. Multiplying before dividing keeps the
        // integer result exact to the byte.
        m.size = 600 + m.subject.toUtf8().size() + m.bodyText.toUtf8().size() + attachmentBytes * 4 / 3;
        m.bulk = rnd_.chance(12);
        m.seen = rnd_.chance(70);
        m.flagged = rnd_.chance(5);
        m.answered = rnd_.chance(15);
        return m;
    }

    BenchRandom rnd_;
    MailboxShape shape_;
    // In order of rank, the most frequent word first.
    QStringList tail_;
    QList<qint64> gaps_;
    // The date of the mail made last; before the first one, the start that begin() worked out.
    qint64 date_ = 0;
    qsizetype made_ = 0;
    // Oldest first, at most kReplyWindow mails.
    QList<SyntheticMail> recent_;
    QStringList turkish_;
    QStringList english_;
    QStringList prefixes_;
    QStringList greetings_;
    QStringList closings_;
    QStringList stems_;
    QList<Person> people_;
};

MailboxStream::MailboxStream(int n, std::uint64_t seed, const MailboxShape &shape)
    : builder_(std::make_unique<Builder>(seed, shape))
{
    builder_->begin(n);
}

// Defined here because deleting the Builder needs its full definition, which this source file
// holds.
MailboxStream::~MailboxStream() = default;

bool MailboxStream::atEnd() const
{
    return builder_->atEnd();
}

SyntheticMail MailboxStream::next()
{
    return builder_->next();
}

// storeMailbox overwrites the first three entries by position to make archive copies, so
// account_id, folder_id and uid must stay in front and in this order. Further columns can be
// appended by the caller.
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

// The spaces keep the last word of one field apart from the first word of the next.
QString SyntheticMail::headText() const
{
    return QStringList{subject, fromName, fromEmail, toList, ccList}.join(u' ');
}

// The snippet is the start of the body, so its words occur twice in this text.
QString SyntheticMail::bodyIndexText() const
{
    return snippet + u' ' + bodyText;
}

QString SyntheticMail::attIndexText() const
{
    return attachments;
}

// Keeps all mails in memory at once, bodies included; for large mailboxes take a MailboxStream and
// use one mail at a time, as storeMailbox does.
QList<SyntheticMail> generateMailbox(int n, std::uint64_t seed)
{
    QList<SyntheticMail> mails;
    mails.reserve(n);
    MailboxStream stream(n, seed);
    while (!stream.atEnd())
        mails << stream.next();
    return mails;
}

// ---- A stored mailbox for the query benchmarks

namespace {

// The word lists do not contain it and tail words have no digits, so generated text does not match
// it by chance.
constexpr char kRareWord[] = "zümrüt7319";

// The weights of a table add up to 100, since pickWeighted() draws from 0 to 99. With a lower sum
// the last entry takes the remainder; with a higher one the entries at the end lose part of their
// share.
struct Weighted {
    const char *name;
    int weight; // percent
};

const Weighted kLiveFolders[] = {
    {"INBOX", 68}, {"Sent", 12}, {"Archive", 8}, {"Projeler", 4}, {"Müşteriler", 3}, {"Faturalar", 2}, {"Trash", 2}, {"Junk", 1},
};
const Weighted kArchiveFolders[] = {{"Gelen Kutusu", 80}, {"Gönderilmiş Öğeler", 15}, {"Eski Projeler", 5}};
const Weighted kCategories[] = {
    {"customer", 20}, {"internal", 20}, {"newsletter", 15}, {"notification", 10}, {"supplier", 10}, {"other", 10}, {"unknown", 15},
};
const Weighted kClassifiers[] = {{"rule", 40}, {"ai", 35}, {"heuristic", 20}, {"user", 2}, {"", 3}};

template <std::size_t N>
const char *pickWeighted(BenchRandom &rnd, const Weighted (&items)[N])
{
    // Takes each weight off the draw until the rest falls inside one. For the live folders 85
    // becomes 17 after INBOX and 5 after Sent, which is below 8, so the result is Archive.
    qint64 r = rnd.range(0, 99);
    for (const Weighted &w : items) {
        if (r < w.weight)
            return w.name;
        r -= w.weight;
    }
    return items[N - 1].name;
}

// Compares the whole path exactly. Folders not listed, such as Projeler, get the role other; a new
// system folder in the tables above needs an entry here too.
FolderRole roleOf(const QString &path)
{
    static const QHash<QString, FolderRole> roles{
        {QStringLiteral("INBOX"), FolderRole::inbox},      {QStringLiteral("Sent"), FolderRole::sent},
        {QStringLiteral("Archive"), FolderRole::archive},  {QStringLiteral("Trash"), FolderRole::trash},
        {QStringLiteral("Junk"), FolderRole::junk},        {QStringLiteral("Gelen Kutusu"), FolderRole::inbox},
        {QStringLiteral("Gönderilmiş Öğeler"), FolderRole::sent},
    };
    return roles.value(path, FolderRole::other);
}

// Also the starting point for the archive account, where the caller then replaces the display name
// and sets an owner.
Account liveAccount(const QString &email, AccountKind kind)
{
    Account a;
    a.kind = kind;
    a.email = email;
    a.displayName = QStringLiteral("Gülşen Öztürk");
    a.username = email;
    a.imapHost = QStringLiteral("imap.tolvi.com.tr");
    a.imapPort = 993;
    a.smtpHost = QStringLiteral("smtp.tolvi.com.tr");
    a.smtpPort = 465;
    a.colorValue = 0xFF3366CC;
    return a;
}

constexpr int kRowsPerBatch = 400;
constexpr int kMailsPerTransaction = 20000;

// Gaps of 1 to 42 minutes average 21.5, so a million mails reach back about 41 years.
const MailboxShape kStoredShape{.people = 3000, .skewedSenders = true, .maxGapMinutes = 42, .tailWords = 30000};

// Two words of middling frequency (each in a few percent of the mails), cut to prefixes.
QString twoTermSearch(std::uint64_t seed)
{
    // The seed must be the one the mailbox was stored with, or the words come from a different
    // vocabulary. kStoredShape needs more than 900 tail words for the second lookup to be in
    // range.
    const QStringList tail = tailVocabulary(kStoredShape.tailWords, seed);
    return tail.at(300).left(5) + u' ' + tail.at(900).left(5);
}

// describeStoredMailbox finds the accounts by these three addresses, so a store filled under other
// addresses is no longer recognized.
const QString kLiveEmail = QStringLiteral("ben@tolvi.com.tr");
const QString kServiceEmail = QStringLiteral("ekip@tolvi.com.tr");
const QString kArchiveEmail = QStringLiteral("arsiv@tolvi.local");

} // namespace

// Fills the database with n mails and returns what the query benchmarks need to know about them.
// Accounts and folders come first because the mail rows carry their ids; contacts and directory
// come last because they are built from the senders met on the way.
StoredMailbox storeMailbox(AppDb &db, int n, std::uint64_t seed)
{
    StoredMailbox box;
    box.liveAccount = db.insertAccount(liveAccount(kLiveEmail, AccountKind::imap));
    box.serviceAccount = db.insertAccount(liveAccount(kServiceEmail, AccountKind::api));
    Account archive = liveAccount(kArchiveEmail, AccountKind::local);
    archive.displayName = QStringLiteral("Outlook arşivi · ben@tolvi.com.tr");
    archive.ownerEmail = kLiveEmail;
    box.archiveAccount = db.insertAccount(archive);

    QHash<QString, qint64> folders; // "account id/path"
    // Creates a folder on its first use and answers from the hash after that, so the database is
    // not asked again for each mail.
    const auto folderId = [&](qint64 account, const QString &path) {
        const QString key = QString::number(account) + u'/' + path;
        auto it = folders.find(key);
        if (it == folders.end())
            it = folders.insert(key, db.upsertFolder(account, path, path, roleOf(path)).id);
        return *it;
    };
    // All folders are made up front, so those that happen to receive no mail exist as well, and
    // the lookups in add() find their ids in the hash.
    for (qint64 account : {box.liveAccount, box.serviceAccount})
        for (const Weighted &f : kLiveFolders)
            folderId(account, QString::fromUtf8(f.name));
    for (const Weighted &f : kArchiveFolders)
        folderId(box.archiveAccount, QString::fromUtf8(f.name));
    box.liveInbox = folderId(box.liveAccount, QStringLiteral("INBOX"));

    // Three mails carry the rare word; their positions are fixed fractions of the mailbox.
    const QSet<int> rareAt{n / 3, n / 2, 2 * n / 3};
    // Placement and flags have their own generator, so changing them leaves the texts of the mails
    // as they are.
    BenchRandom rnd(seed ^ 0x51A7E5ULL);
    MailboxStream stream(n, seed, kStoredShape);
    QList<ColumnValues> recentLive; // the last live mails, for the archive's copies
    QHash<QString, QString> senders; // address -> name, in order of first appearance below
    QStringList senderOrder;
    QList<ColumnValues> batch;
    QList<bool> batchIsLiveReply;
    // Entry i of ids belongs to row i of the batch, and so does entry i of batchIsLiveReply; the
    // two lists are filled and cleared together. Since dates rise, threadMail ends up as the
    // newest reply stored in the live inbox. Rows that got no id are passed over.
    const auto flush = [&] {
        const QList<std::optional<qint64>> ids = db.insertMails(batch);
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (batchIsLiveReply.at(i) && ids.at(i))
                box.threadMail = *ids.at(i);
        box.mails += ids.size();
        batch.clear();
        batchIsLiveReply.clear();
    };

    // The mails go in by transactions of kMailsPerTransaction rows with a checkpoint that
    // empties the log between two: one transaction for a million mails grows the log to the
    // size of the store. A mailbox of one transaction is stored as before, with no checkpoint.
    // A transaction ends on a batch's boundary, so the batches are the same whatever the size
    // of the mailbox.
    static_assert(kMailsPerTransaction % kRowsPerBatch == 0);
    // Puts exactly one row into the batch per call, either the new mail or a copy of an earlier
    // one. The loop below depends on that to end its transactions on a full batch.
    const auto add = [&](int i) {
        SyntheticMail m = stream.next();
        if (rareAt.contains(i))
            m.bodyText += QStringLiteral("\nOnay kodu: ") + QString::fromUtf8(kRareWord) + u'.';
        const qint64 pick = rnd.range(0, 99);
        // Draws 0 to 57 go to the live account, 58 to 89 to the service account and 90 to 99 to
        // the archive: 58, 32 and 10 percent.
        const qint64 account = pick < 58 ? box.liveAccount : pick < 90 ? box.serviceAccount : box.archiveAccount;
        const bool archive = account == box.archiveAccount;
        const QString path = QString::fromUtf8(archive ? pickWeighted(rnd, kArchiveFolders) : pickWeighted(rnd, kLiveFolders));
        const qint64 folder = folderId(account, path);
        // Half of the archive is a copy of mail the live account also holds: the same
        // row under the archive's account, folder and a uid of its own.
        if (archive && !recentLive.isEmpty() && rnd.chance(50)) {
            // The copy keeps its message id, date and text. Its sender was recorded when the live
            // row was made, so the early return below misses nobody.
            ColumnValues copy = recentLive.at(qsizetype(rnd.range(0, recentLive.size() - 1)));
            copy[0].second = account;
            copy[1].second = folder;
            // No other row has this uid, because each row takes the uid of the mail drawn for it.
            copy[2].second = m.uid;
            batch << copy;
            batchIsLiveReply << false;
            ++box.archiveDuplicates;
            if (batch.size() == kRowsPerBatch)
                flush();
            return;
        }
        // People can share an address; the name seen first is kept. The separate list is there
        // because a QHash has no fixed order, and the contacts must come out the same on each run.
        if (!senders.contains(m.fromEmail)) {
            senders.insert(m.fromEmail, m.fromName);
            senderOrder << m.fromEmail;
        }
        // The columns below go to the end, which leaves the first three positions where the
        // archive copies expect them.
        ColumnValues row = m.columns(account, folder);
        const QString category = QString::fromUtf8(pickWeighted(rnd, kCategories));
        row.append({QStringLiteral("category"), category});
        row.append({QStringLiteral("important"), int(rnd.chance(6))});
        row.append({QStringLiteral("needs_reply"), int(rnd.chance(8))});
        row.append({QStringLiteral("classified_by"), QString::fromUtf8(pickWeighted(rnd, kClassifiers))});
        // Without attachments the value is 0 and nothing is drawn; with them it is 1 in nine cases
        // out of ten.
        row.append({QStringLiteral("att_state"), m.attachments.isEmpty() ? 0 : rnd.chance(90) ? 1 : 0});
        // Keeps the finished row with its extra columns, so a copy has the same classification as
        // its original. The limit of 1000 rows bounds the memory, as rows hold whole bodies.
        if (account == box.liveAccount) {
            recentLive << row;
            if (recentLive.size() > 1000)
                recentLive.removeFirst();
        }
        batch << row;
        batchIsLiveReply << (account == box.liveAccount && path == QLatin1String("INBOX") && !m.refs.isEmpty());
        if (batch.size() == kRowsPerBatch)
            flush();
    };
    // For 50,000 mails this makes transactions of 20,000, 20,000 and 10,000 rows with two
    // checkpoints. i runs on across transactions, since the positions of the rare word count from
    // the start of the mailbox.
    for (int i = 0; !stream.atEnd();) {
        db.runInTransaction([&] {
            for (const int end = i + kMailsPerTransaction; i < end && !stream.atEnd(); ++i)
                add(i);
            // Finds rows just at the end of the mailbox, when the last batch is not full; a full
            // transaction has already flushed its fiftieth batch.
            if (!batch.isEmpty())
                flush();
        });
        // Stands outside the transaction because SQLite cannot checkpoint while the same
        // connection has a write transaction open.
        if (!stream.atEnd())
            db.db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    // Every tenth correspondent is a contact (every seventh of those a favourite); the
    // directory holds colleagues and some of the same people.
    QList<Contact> contacts;
    QList<DirectoryEntry> directory;
    for (qsizetype i = 0; i < senderOrder.size(); ++i) {
        const QString &email = senderOrder.at(i);
        // Contacts take senders 0, 10, 20 and so on, and the directory takes 0, 4, 8, so every
        // twentieth sender qualifies for both until a limit of 300 or 500 is reached.
        if (i % 10 == 0 && contacts.size() < 300) {
            Contact c;
            c.accountId = box.serviceAccount;
            c.email = email;
            c.name = senders.value(email);
            c.company = email.section(u'@', 1);
            // Tested before the contact is added, so the first one is a favourite, then the
            // eighth.
            c.favorite = contacts.size() % 7 == 0;
            contacts << c;
        }
        if (i % 4 == 0 && directory.size() < 500)
            directory.append({email, senders.value(email)});
    }
    db.replaceContacts(box.serviceAccount, contacts);
    db.replaceDirectory(box.serviceAccount, directory);
    box.rareWord = QString::fromUtf8(kRareWord);
    box.twoTermSearch = twoTermSearch(seed);
    return box;
}

// Gives the facts of a store that storeMailbox filled earlier, without generating the mails again.
// The seed serves the search words alone and must be the one used for filling.
StoredMailbox describeStoredMailbox(AppDb &db, std::uint64_t seed)
{
    StoredMailbox box;
    Db &sql = db.db();
    const auto accountId = [&](const QString &email) {
        return sql.scalar(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {email}).toLongLong();
    };
    box.liveAccount = accountId(kLiveEmail);
    box.serviceAccount = accountId(kServiceEmail);
    box.archiveAccount = accountId(kArchiveEmail);
    // 0 stands for a live account without an inbox.
    box.liveInbox = db.folderIdByRole(box.liveAccount, FolderRole::inbox).value_or(0);
    box.mails = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong();
    // Counts archive mails whose message id also occurs under another account. Generated ids are
    // distinct within a stream, so these are the copies made by storeMailbox.
    box.archiveDuplicates = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails m WHERE m.account_id = ? AND EXISTS "
                                                      "(SELECT 1 FROM mails d WHERE d.message_id = m.message_id AND d.account_id <> ?)"),
                                       {box.archiveAccount, box.archiveAccount})
                                .toLongLong();
    box.rareWord = QString::fromUtf8(kRareWord);
    box.twoTermSearch = twoTermSearch(seed);
    // The newest live inbox mail with references, which is the one storeMailbox ends on. Dates are
    // at least a minute apart, so the order has no ties within the folder.
    box.threadMail = sql.scalar(QStringLiteral("SELECT id FROM mails WHERE folder_id = ? AND refs <> '' ORDER BY date DESC LIMIT 1"),
                                {box.liveInbox})
                         .toLongLong();
    return box;
}

// Sets up the smallest usable store, one account with an empty inbox, for benchmarks that bring
// their own mail.
BenchAccount addBenchAccount(AppDb &db)
{
    BenchAccount b;
    // A reference, so the id set after the insert is also in the returned struct.
    Account &a = b.account;
    a.email = QStringLiteral("ben@tolvi.com.tr");
    a.displayName = QStringLiteral("Gülşen Öztürk");
    a.username = a.email;
    a.imapHost = QStringLiteral("imap.tolvi.com.tr");
    a.imapPort = 993;
    a.smtpHost = QStringLiteral("smtp.tolvi.com.tr");
    a.smtpPort = 465;
    a.colorValue = 0xFF3366CC;
    a.id = db.insertAccount(a);
    b.inboxId = db.upsertFolder(*a.id, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"), FolderRole::inbox).id;
    return b;
}
