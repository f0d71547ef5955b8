// Provider presets, recognising providers by domain name, and pasted Google app passwords.
#include "auth/app_password.h"
#include "discovery/mail_provider.h"

#include <QTest>

// Checks three lookups that need no server: the preset table of mail providers, the guess of a
// provider from an e-mail address, and the clean-up of a pasted Google app password. The
// table-driven tests take their rows from the function of the same name ending in _data, and fetch
// each column by name and type, so the two must change together. The metatype declaration lets an
// optional string be such a column, which keeps "rejected" apart from an empty password.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestDiscoveryPresets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presetKeysNameTheirProvider()
    {
        // Account.provider stores the key; reading it back must give the same preset.
        QStringList keys;
        for (const MailProvider provider : kMailProviders) {
            const MailProviderPreset preset = mailProviderPreset(provider);
            keys << preset.key;
            QCOMPARE(mailProviderFromKey(preset.key), std::optional<MailProvider>(provider));
        }
        // Pins both the spelling of the keys and the order of kMailProviders; renaming a key would
        // leave stored accounts pointing at nothing.
        QCOMPARE(keys, QStringList({"tolvi", "gmail", "outlook", "yandex", "imap"}));
        // Keys match by exact case, and a null key gives no provider rather than falling back to
        // "imap".
        QCOMPARE(mailProviderFromKey(QStringLiteral("Gmail")), std::nullopt);
        QCOMPARE(mailProviderFromKey(QString()), std::nullopt);
    }

    void oauthProvidersHaveHostsAndPasswordProvidersHaveHelp()
    {
        // Presets that sign in with OAuth must carry their servers; presets for app passwords
        // must say where to make one.
        for (const MailProvider provider : kMailProviders) {
            const MailProviderPreset p = mailProviderPreset(provider);
            if (p.authType) {
                QVERIFY2(!p.imapHost.isEmpty() && !p.smtpHost.isEmpty(), qPrintable(p.key));
            }
            // Help link and help text come as a pair: a preset has both or neither.
            QCOMPARE(p.helpUrl.has_value(), p.helpText.has_value());
            if (p.helpUrl)
                QVERIFY2(p.helpUrl->startsWith(QLatin1String("https://")), qPrintable(*p.helpUrl));
        }
        // The loop would also pass if no preset had help at all, so these two are required by
        // name.
        QVERIFY(mailProviderPreset(MailProvider::gmail).helpUrl);
        QVERIFY(mailProviderPreset(MailProvider::yandex).helpUrl);
    }

    void guessRecognisesConsumerDomains_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("key"); // '' for nothing
        QTest::newRow("gmail") << "ali@gmail.com" << "gmail";
        QTest::newRow("googlemail") << "ali@googlemail.com" << "gmail";
        QTest::newRow("case and blanks") << "Ali@GMail.COM  " << "gmail";
        // The quoted local part holds an "@" of its own. Cutting at the first one would leave
        // b"@gmail.com as the domain and miss the provider.
        QTest::newRow("last at counts") << "\"a@b\"@gmail.com" << "gmail";
        // Gmail is matched by its exact domains, unlike Outlook, Hotmail and Live, which are also
        // accepted with country endings such as hotmail.co.uk.
        QTest::newRow("gmail country domain") << "ali@gmail.com.tr" << "";
        QTest::newRow("outlook") << "ali@outlook.com" << "outlook";
        QTest::newRow("hotmail country") << "ali@hotmail.co.uk" << "outlook";
        QTest::newRow("live.com.tr") << "ali@live.com.tr" << "outlook";
        QTest::newRow("msn") << "ali@msn.com" << "outlook";
        QTest::newRow("outlook look-alike label") << "ali@outlookmail.com" << "";
        QTest::newRow("outlook as subdomain") << "ali@mail.outlook.com" << "";
        // Starts with "outlook.com" but is another domain: what follows the provider name has to
        // be checked to its end, not just as a prefix.
        QTest::newRow("outlook dash suffix") << "ali@outlook.com-kampanya.net" << "";
        QTest::newRow("outlook digit suffix") << "ali@outlook.c0m" << "";
        QTest::newRow("outlook bare dot") << "ali@outlook." << "";
        QTest::newRow("yandex") << "ali@yandex.com.tr" << "yandex";
        QTest::newRow("yandex.ru") << "ali@yandex.ru" << "yandex";
        QTest::newRow("ya.ru") << "ali@ya.ru" << "yandex";
        QTest::newRow("ya.ru extended") << "ali@ya.ru.com" << "";
        QTest::newRow("company") << "ali@firma.com.tr" << "";
        QTest::newRow("no domain") << "ali" << "";
    }

    void guessRecognisesConsumerDomains()
    {
        QFETCH(QString, email);
        QFETCH(QString, key);
        const std::optional<MailProvider> guessed = guessMailProvider(email);
        // No guess becomes a null string, which QString compares equal to the empty key in the
        // rows.
        QCOMPARE(guessed ? mailProviderPreset(*guessed).key : QString(), key);
    }

    void googleAppPasswords_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> ok = QStringLiteral("abcdefghijklmnop");
        QTest::newRow("plain") << "abcdefghijklmnop" << ok;
        QTest::newRow("display form") << "abcd efgh ijkl mnop" << ok;
        QTest::newRow("capitals") << "ABCD EfGh ijKL MNOP" << ok;
        // Text copied from a web page can carry no-break or zero-width spaces instead of plain
        // blanks; they are dropped as separators too.
        QTest::newRow("no-break spaces") << QStringLiteral("abcd\u00A0efgh\u00A0ijkl\u00A0mnop") << ok;
        QTest::newRow("zero-width spaces") << QStringLiteral("abcd\u200Befgh\u200Bijkl\u200Bmnop") << ok;
        QTest::newRow("dashes") << "abcd-efgh-ijkl-mnop" << ok;
        QTest::newRow("mixed and padded") << QStringLiteral(" \tAbcd-efgh\u00A0ijkl\u200B mnop\n") << ok;
        QTest::newRow("fifteen letters") << "abcd efgh ijkl mno" << std::optional<QString>();
        // A letter too many is refused, not cut to sixteen, as the shortened password would be a
        // wrong one.
        QTest::newRow("seventeen letters") << "abcd efgh ijkl mnopq" << std::optional<QString>();
        QTest::newRow("a digit") << "abcd efgh ijkl mn0p" << std::optional<QString>();
        QTest::newRow("turkish letter") << QStringLiteral("abcd efgh ijkl mnoş") << std::optional<QString>();
        // Sixteen characters, but the last is outside a to z; changing capitals to small letters
        // must not turn it into a plain "i".
        QTest::newRow("dotted capital I") << QStringLiteral("abcd efgh ijkl mnoİ") << std::optional<QString>();
        QTest::newRow("underscore") << "abcd_efgh_ijkl_mnop" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }

    void googleAppPasswords()
    {
        QFETCH(QString, pasted);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(normalizeGoogleAppPassword(pasted), expected);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryPresets)
#include "test_discovery_presets.moc"
