// Sender rules, the fixed address patterns and the word-list estimate.
#include "ai/rule_engine.h"
#include "model/enums.h"

#include <QTest>

namespace {

// Fills just the pattern and the kind, so the other fields of SenderRule keep their defaults. A
// pattern is either a full address or a domain with a leading @, and it is stored exactly as the
// row spells it.
SenderRule rule(const QString &pattern, RuleKind kind)
{
    SenderRule r;
    r.pattern = pattern;
    r.kind = kind;
    return r;
}

// The default body is a neutral greeting with no question mark. A row that leaves it alone is
// therefore decided by sender, subject and bulk flag, and the body cannot add a reply hint.
MailItem mailFrom(const QString &fromEmail, const QString &subject, const QString &body = QStringLiteral("Merhaba"),
                  bool bulk = false)
{
    MailItem m;
    m.fromEmail = fromEmail;
    m.subject = subject;
    m.bodyText = body;
    m.bulk = bulk;
    return m;
}

// Maps a missing category to an empty string, which lets the data tables write "" for "no category
// decided" and compare it like any other name.
QString categoryName(const std::optional<MailCategory> &category)
{
    return category ? enumName(*category) : QString();
}

} // namespace

// Qt Test pairs each test slot with the slot of the same name plus _data and runs the test once
// per row. Every test builds its own const engine inside the slot, so rows share no state and can
// be added or reordered freely.
class TestRuleEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The values streamed into a row must follow the addColumn calls in order and type. The kind
    // travels as int, and the test casts it back to RuleKind.
    void ruleKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("forceImportant");
        QTest::addColumn<bool>("isFinal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("customer") << int(RuleKind::customer) << "customer" << false << false << "Müşteri listesinde";
        // A VIP rule says nothing about the category. It leaves that empty and sets forceImportant
        // instead.
        QTest::newRow("vip") << int(RuleKind::vip) << "" << true << false << "VIP gönderici";
        QTest::newRow("internal") << int(RuleKind::internal) << "internal" << false << false << "Şirket içi";
        QTest::newRow("supplier") << int(RuleKind::supplier) << "supplier" << false << false << "Tedarikçi / iş ortağı";
        // The newsletter and mute rows are the ones that expect isFinal. The other kinds label the
        // mail but leave the decision open.
        QTest::newRow("newsletter") << int(RuleKind::newsletter) << "newsletter" << false << true
                                    << "Bülten olarak işaretlenmiş gönderici";
        QTest::newRow("mute") << int(RuleKind::mute) << "other" << false << true << "Önemsiz olarak işaretlenmiş gönderici";
    }
    void ruleKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, category);
        QFETCH(bool, forceImportant);
        QFETCH(bool, isFinal);
        QFETCH(QString, reason);
        // The rule wins over every fixed pattern: a delivery-report address from an own domain.
        const RuleEngine engine({QStringLiteral("ornek.com")}, {rule(QStringLiteral("postmaster@ornek.com"), RuleKind(kind))});
        // The sender is in mixed case while the pattern is lower case, so the rule must match
        // regardless of case.
        const RuleDecision d = engine.evaluate(mailFrom(QStringLiteral("Postmaster@Ornek.com"), QStringLiteral("Uyarı")));
        QCOMPARE(categoryName(d.category), category);
        QCOMPARE(d.forceImportant, forceImportant);
        QCOMPARE(d.isFinal, isFinal);
        // Stays false even for customer and VIP rules: at this stage a VIP's importance shows up
        // in forceImportant, and a customer's appears later, in heuristic().
        QCOMPARE(d.important, false);
        QCOMPARE(d.reason, reason);
    }

    void fixedPatterns_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("bulk");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isFinal");
        QTest::addColumn<bool>("important");
        QTest::addColumn<QString>("reason");
        const QString bounce = QStringLiteral("Teslim edilemeyen mail bildirimi");
        const QString mass = QStringLiteral("Toplu / otomatik gönderim");
        const QString alert = QStringLiteral("Otomatik uyarı");
        QTest::newRow("bounce in capitals") << "MAILER-DAEMON@Mx.Ornek.com" << "Undelivered Mail" << false
                                            << "notification" << true << true << bounce;
        // The bulk flag is set here, yet the result is still a bounce, so the delivery-report
        // check has to come before the bulk check.
        QTest::newRow("postmaster") << "postmaster@x.com" << "Delivery failed" << true << "notification" << true << true
                                    << bounce;
        // The daemon name counts at the start of the address, not anywhere inside it. A plain
        // substring search would turn this sender into a bounce.
        QTest::newRow("daemon not at start") << "my-mailer-daemon@x.com" << "Merhaba" << false << "" << false << false
                                             << "";
        QTest::newRow("own domain") << "Veli@Tolvi.Test" << "Toplantı" << false << "internal" << false << false
                                    << "Şirket domaini";
        // Both the no-reply address and the password subject would point to an automatic alert.
        // The own-domain check must run first to keep the mail internal.
        QTest::newRow("own domain before no-reply") << "noreply@tolvi.test" << "Şifre sıfırlama" << false << "internal"
                                                    << false << false << "Şirket domaini";
        // Own domains are compared as a whole, unlike @domain sender rules, which also cover
        // sub-domains (see ruleFor_data).
        QTest::newRow("sub-domain is not own") << "ali@eu.tolvi.test" << "Merhaba" << false << "" << false << false << "";
        QTest::newRow("no-reply with alert word") << "no-reply@banka.com" << "Hesabınızda güvenlik uyarısı" << false
                                                  << "notification" << false << false << alert;
        // Plain Unicode lower-casing turns İ into i plus a combining dot, which no longer equals
        // an ordinary i. Matching these capitals needs Turkish-aware folding.
        QTest::newRow("no-reply alert in capitals") << "noreply@banka.com" << "ŞİFRE DEĞİŞTİ" << false << "notification"
                                                    << false << false << alert;
        // Same sender as the alert row above, but without an alert word the decision becomes final
        // and the reason changes to mass mail.
        QTest::newRow("no-reply without alert word") << "no-reply@banka.com" << "Aylık hesap özeti" << false
                                                     << "notification" << true << false << mass;
        // The part after the plus sign varies, so the sender name has to match as a prefix rather
        // than as the full local part.
        QTest::newRow("notifications sender") << "notifications+abc@github.com" << "New issue" << false << "notification"
                                              << true << false << mass;
        QTest::newRow("marketing beats alert") << "newsletter@magaza.com" << "Güvenlik haftası indirimleri" << false
                                               << "newsletter" << true << false << mass;
        QTest::newRow("marketing with Turkish letter") << "bülten.mart@magaza.com" << "Son gün!" << false << "newsletter"
                                                       << true << false << mass;
        QTest::newRow("bulk without alert") << "ali@ornek.com" << "Haftalık haberler" << true << "newsletter" << true
                                            << false << mass;
        // Shares its sender and subject with the "ordinary" row below; the bulk flag alone makes
        // the difference. Alert words are not enough to classify mail from an ordinary sender.
        QTest::newRow("bulk with alert") << "ali@ornek.com" << "Ödeme başarısız" << true << "notification" << false
                                         << false << alert;
        QTest::newRow("ordinary") << "ali@ornek.com" << "Ödeme başarısız" << false << "" << false << false << "";
    }
    void fixedPatterns()
    {
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(bool, bulk);
        QFETCH(QString, category);
        QFETCH(bool, isFinal);
        QFETCH(bool, important);
        QFETCH(QString, reason);
        // No sender rules are given, so the outcome comes from the own domain and the fixed
        // patterns alone.
        const RuleEngine engine({QStringLiteral("tolvi.test")}, {});
        const RuleDecision d = engine.evaluate(mailFrom(from, subject, QStringLiteral("Merhaba"), bulk));
        QCOMPARE(categoryName(d.category), category);
        QCOMPARE(d.isFinal, isFinal);
        QCOMPARE(d.important, important);
        // No fixed pattern in the table may force importance; a bounce reports it through the
        // important flag instead.
        QCOMPARE(d.forceImportant, false);
        QCOMPARE(d.reason, reason);
    }

    void ruleFor_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("pattern"); // '' : no rule
        QTest::newRow("address over domain") << "ali@ornek.com" << "ali@ornek.com";
        QTest::newRow("address lower-cased") << "ALI@Ornek.COM" << "ali@ornek.com";
        QTest::newRow("domain") << "veli@ornek.com" << "@ornek.com";
        QTest::newRow("sub-domain") << "veli@satis.ornek.com" << "@ornek.com";
        // Lookup behaves as if leading labels were dropped one at a time: a.b.ornek.com, then
        // b.ornek.com, then ornek.com, which has a rule.
        QTest::newRow("deeper sub-domain") << "veli@a.b.ornek.com" << "@ornek.com";
        QTest::newRow("nearest domain wins") << "veli@depo.ornek.com" << "@depo.ornek.com";
        // The domain ends with the text ornek.com, but not at a dot, so it is a different domain
        // and must not inherit the rule.
        QTest::newRow("no suffix match by text") << "veli@baskaornek.com" << "";
        QTest::newRow("longer domain is another") << "veli@ornek.com.tr" << "";
        // The engine does hold an @com rule, yet shortening magaza.com must stop before the single
        // label com. Otherwise that one rule would catch every .com sender.
        QTest::newRow("top-level label never alone") << "veli@magaza.com" << "";
        // Here com is the whole domain of the address rather than a remainder of shortening, so
        // the @com rule applies.
        QTest::newRow("bare top-level domain") << "kok@com" << "@com";
        QTest::newRow("no at sign") << "ornek.com" << "";
        QTest::newRow("empty") << "" << "";
    }
    void ruleFor()
    {
        QFETCH(QString, address);
        QFETCH(QString, pattern);
        const RuleEngine engine({}, {rule(QStringLiteral("@ornek.com"), RuleKind::customer),
                                     rule(QStringLiteral("ali@ornek.com"), RuleKind::vip),
                                     rule(QStringLiteral("@depo.ornek.com"), RuleKind::supplier),
                                     rule(QStringLiteral("@com"), RuleKind::mute)});
        const auto found = engine.ruleFor(address);
        QCOMPARE(found ? found->pattern : QString(), pattern);
    }

    void heuristic_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("bulk");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("important");
        QTest::addColumn<bool>("needsReply");
        QTest::addColumn<QString>("reason");
        const QString urgent = QStringLiteral("konu önemli kelime içeriyor");
        // Expected when neither a rule nor an important word explains the result. An important
        // word replaces this text, whereas a reason from evaluate() is kept and the word's reason
        // is appended after " · ".
        const QString plain = QStringLiteral("Kural tahmini");
        const QString hello = QStringLiteral("Merhaba");
        QTest::newRow("fatura") << "ali@ornek.com" << "Mart faturası" << hello << false << "other" << true << false << urgent;
        QTest::newRow("SİPARİŞ") << "ali@ornek.com" << "SİPARİŞ DURUMU" << hello << false << "other" << true << false
                                 << urgent;
        QTest::newRow("ACİL") << "ali@ornek.com" << "ACİL: sunucu" << hello << false << "other" << true << false << urgent;
        // ARIZA and IMPORTANT pull in opposite directions: Turkish lower-casing gives arıza but
        // also ımportant, while the invariant one gives important but also ariza. Neither mapping
        // alone yields both usual spellings, so keep the two rows together.
        QTest::newRow("ARIZA") << "ali@ornek.com" << "ARIZA KAYDI" << hello << false << "other" << true << false << urgent;
        QTest::newRow("İADE") << "ali@ornek.com" << "İADE TALEBİ" << hello << false << "other" << true << false << urgent;
        QTest::newRow("IMPORTANT") << "ali@ornek.com" << "IMPORTANT notice" << hello << false << "other" << true << false
                                   << urgent;
        QTest::newRow("nothing") << "ali@ornek.com" << "Toplantı notları" << hello << false << "other" << false << false
                                 << plain;
        QTest::newRow("fiyat in body") << "ali@ornek.com" << "Toplantı" << "Fiyat listenizi iletir misiniz" << false
                                       << "other" << false << true << plain;
        QTest::newRow("GERİ DÖNÜŞ in body") << "ali@ornek.com" << "Toplantı" << "GERİ DÖNÜŞ BEKLİYORUM" << false << "other"
                                            << false << true << plain;
        // The body is empty, so the question mark in the subject must be enough by itself.
        QTest::newRow("question mark in subject") << "ali@ornek.com" << "Yarın uygun musun?" << "" << false << "other"
                                                  << false << true << plain;
        QTest::newRow("question mark in body") << "ali@ornek.com" << "Toplantı" << "Saat kaçta? Bekliyorum." << false
                                               << "other" << false << true << plain;
        // The body has 801 characters and the question mark sits at index 800, just past the part
        // that is searched.
        QTest::newRow("question mark after 800")
            << "ali@ornek.com" << "Toplantı" << QString(800, u'a') + u'?' << false << "other" << false << false << plain;
        // With 799 letters the question mark is the 800th character, at index 799, and is still
        // found. The limit counts the body alone; the subject does not use any of it.
        QTest::newRow("question mark at 800") << "ali@ornek.com" << "Toplantı" << QString(799, u'a') + u'?' << false
                                              << "other" << false << true << plain;
        QTest::newRow("bulk never needs reply") << "ali@ornek.com" << "Toplantı" << "Fiyat sorar mısınız?" << true
                                                << "newsletter" << false << false << "Toplu / otomatik gönderim";
        // The question in the body is ignored because of the category, while the subject still
        // makes the mail important. The + binds tighter than <<, so the joined reason enters the
        // row as one value.
        QTest::newRow("notification never needs reply") << "bildirim@banka.com" << "Ödeme uyarısı" << "Onay verir misiniz?"
                                                        << false << "notification" << true << false
                                                        << "Otomatik uyarı · " + urgent;
        // Neither subject nor body holds an important word; being a customer is enough, and the
        // reason stays that of the rule.
        QTest::newRow("customer is important") << "musteri@firma.com" << "Merhaba" << hello << false << "customer" << true
                                               << false << "Müşteri listesinde";
        // The rule gives no category, so the estimate falls back to other. Forced importance adds
        // no text to the reason, and the reply check still runs.
        QTest::newRow("vip forces importance") << "vip@firma.com" << "Merhaba" << "Teyit eder misiniz" << false << "other"
                                               << true << true << "VIP gönderici";
        // A mute rule is final in evaluate(), but the estimate still looks at the subject, so an
        // urgent word makes even a muted sender's mail important.
        QTest::newRow("rule reason and urgent") << "sessiz@firma.com" << "Acil fatura" << hello << false << "other" << true
                                                << false << "Önemsiz olarak işaretlenmiş gönderici · " + urgent;
        QTest::newRow("own domain urgent") << "ekip@tolvi.test" << "Sözleşme taslağı" << hello << false << "internal"
                                           << true << false << "Şirket domaini · " + urgent;
        QTest::newRow("own domain plain") << "ekip@tolvi.test" << "Öğle yemeği" << hello << false << "internal" << false
                                          << false << "Şirket domaini";
    }
    void heuristic()
    {
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(bool, bulk);
        QFETCH(QString, category);
        QFETCH(bool, important);
        QFETCH(bool, needsReply);
        QFETCH(QString, reason);
        const RuleEngine engine({QStringLiteral("tolvi.test")}, {rule(QStringLiteral("musteri@firma.com"), RuleKind::customer),
                                                                 rule(QStringLiteral("vip@firma.com"), RuleKind::vip),
                                                                 rule(QStringLiteral("sessiz@firma.com"), RuleKind::mute)});
        const MailItem mail = mailFrom(from, subject, body, bulk);
        // evaluate() has to run first, on the same mail, because heuristic() builds on its
        // decision: it takes over the category and reason and adds importance and the reply hint.
        const HeuristicResult h = engine.heuristic(mail, engine.evaluate(mail));
        QCOMPARE(enumName(h.category), category);
        QCOMPARE(h.important, important);
        QCOMPARE(h.needsReply, needsReply);
        QCOMPARE(h.reason, reason);
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc include has to come
// after the class because Q_OBJECT is used inside a .cpp file.
QTEST_GUILESS_MAIN(TestRuleEngine)
#include "test_rule_engine.moc"
