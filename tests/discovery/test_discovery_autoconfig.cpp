// Reading ISP autoconfiguration documents.
#include "discovery/autoconfig.h"

#include <QTest>

namespace {

// Puts the given elements inside one emailProvider, with extra ahead of the servers. The raw
// string starts directly with the XML declaration because XML allows nothing, not even a line
// break, before it.
QByteArray document(const QByteArray &servers, const QByteArray &extra = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<clientConfig version="1.1">
  <emailProvider id="firma.com.tr">
    <domain>firma.com.tr</domain>
    )" + extra + servers
           + R"(
  </emailProvider>
</clientConfig>)";
}

// The values go into the XML unescaped. Rows use this to pass blanks, placeholders and entity
// references, so a value with a stray "<" or "&" would break the whole document.
QByteArray server(const char *element, const char *type, const char *host, const char *port, const char *socket,
                  const char *user = "%EMAILADDRESS%")
{
    return QByteArray("<") + element + " type=\"" + type + "\"><hostname>" + host + "</hostname><port>" + port
           + "</port><socketType>" + socket + "</socketType><username>" + user
           + "</username><authentication>password-cleartext</authentication></" + element + ">\n";
}

QByteArray imap(const char *host, const char *port, const char *socket, const char *user = "%EMAILADDRESS%")
{
    return server("incomingServer", "imap", host, port, socket, user);
}

// Takes no user, so the default full-address placeholder applies and describe() is expected to add
// no " local" for these servers.
QByteArray smtp(const char *host, const char *port, const char *socket)
{
    return server("outgoingServer", "smtp", host, port, socket);
}

// Folds a server into one line, so that a row can state host, port, encryption and user form as a
// single text: "mail.firma.com.tr:143 starttls local". A missing server becomes "-".
QString describe(const std::optional<AutoconfigServer> &s)
{
    if (!s)
        return QStringLiteral("-");
    const char *socket = s->socketType == SocketType::ssl ? "ssl" : s->socketType == SocketType::starttls ? "starttls" : "plain";
    return QStringLiteral("%1:%2 %3%4").arg(s->host).arg(s->port).arg(QLatin1String(socket),
                                                                    s->localPartUser ? QStringLiteral(" local") : QString());
}

} // namespace

// Feeds parseAutoconfig() with documents built by the helpers above. One table holds documents
// that must be accepted, even with no usable server in them; the other holds those that must give
// no result at all.
class TestDiscoveryAutoconfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsThePreferredServers_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("imap");
        QTest::addColumn<QString>("smtp");
        QTest::addColumn<QString>("displayName");

        QTest::newRow("SSL and STARTTLS")
            << document(imap("imap.firma.com.tr", "993", "SSL") + smtp("smtp.firma.com.tr", "587", "STARTTLS"),
                        "<displayName>Firma Posta</displayName><displayShortName>Firma</displayShortName>")
            << "imap.firma.com.tr:993 ssl" << "smtp.firma.com.tr:587 starttls" << "Firma Posta";
        // The domain placeholder is filled from the domain passed to parseAutoconfig(), and the
        // trimmed local-part placeholder sets localPartUser. The port must survive its blanks too,
        // and the socket type is matched in lower case here but in capitals elsewhere.
        QTest::newRow("local part user, domain placeholder, blanks around values")
            << document(imap(" mail.%EMAILDOMAIN% ", " 143 ", " starttls ", " %EMAILLOCALPART% ")
                        + smtp("smtp.%EMAILDOMAIN%", "465", "SSL"))
            << "mail.firma.com.tr:143 starttls local" << "smtp.firma.com.tr:465 ssl" << "";
        QTest::newRow("first IMAP server wins, POP3 ignored")
            << document(server("incomingServer", "pop3", "pop.firma.com.tr", "995", "SSL")
                        + imap("imap1.firma.com.tr", "993", "SSL") + imap("imap2.firma.com.tr", "993", "SSL")
                        + smtp("smtp1.firma.com.tr", "465", "SSL") + smtp("smtp2.firma.com.tr", "465", "SSL"))
            << "imap1.firma.com.tr:993 ssl" << "smtp1.firma.com.tr:465 ssl" << "";
        // Document order only decides among encrypted servers: port 993 wins over the earlier 143,
        // and 587 with STARTTLS over the earlier 25.
        QTest::newRow("encrypted server preferred over an earlier plain one")
            << document(imap("imap.firma.com.tr", "143", "plain") + imap("imap.firma.com.tr", "993", "SSL")
                        + smtp("smtp.firma.com.tr", "25", "plain") + smtp("smtp.firma.com.tr", "587", "STARTTLS"))
            << "imap.firma.com.tr:993 ssl" << "smtp.firma.com.tr:587 starttls" << "";
        QTest::newRow("plain only") << document(imap("imap.firma.com.tr", "143", "plain") + smtp("smtp.firma.com.tr", "25", "plain"))
                                    << "imap.firma.com.tr:143 plain" << "smtp.firma.com.tr:25 plain" << "";
        // Neither "TLS" nor an empty socket type drops the server; it is kept and reported as
        // unencrypted.
        QTest::newRow("unknown socket type counts as plain")
            << document(imap("imap.firma.com.tr", "993", "TLS") + smtp("smtp.firma.com.tr", "465", ""))
            << "imap.firma.com.tr:993 plain" << "smtp.firma.com.tr:465 plain" << "";
        QTest::newRow("no SMTP server") << document(imap("imap.firma.com.tr", "993", "SSL"))
                                        << "imap.firma.com.tr:993 ssl" << "-" << "";
        // Six IMAP entries fail before the seventh is taken: port 0, port 70000 (above 65535), a
        // port with a letter, a local-part placeholder in the host, a host with "/" and "?", and
        // an empty host. The only SMTP host starts with a hyphen, which leaves no SMTP server.
        QTest::newRow("unusable servers skipped")
            << document(imap("imap.firma.com.tr", "0", "SSL") + imap("imap.firma.com.tr", "70000", "SSL")
                        + imap("imap.firma.com.tr", "99x", "SSL") + imap("imap.%EMAILLOCALPART%.com", "993", "SSL")
                        + imap("evil.com/x?", "993", "SSL") + imap("", "993", "SSL")
                        + imap("imap.firma.com.tr", "993", "SSL") + smtp("-smtp.firma.com.tr", "465", "SSL"))
            << "imap.firma.com.tr:993 ssl" << "-" << "";
        // The result still exists here, with both servers empty. Finding no server is different
        // from refusing the document.
        QTest::newRow("servers outside emailProvider ignored")
            << QByteArray("<clientConfig>") + imap("imap.firma.com.tr", "993", "SSL")
                   + "<emailProvider id=\"x\"></emailProvider></clientConfig>"
            << "-" << "-" << "";
    }

    void readsThePreferredServers()
    {
        QFETCH(QByteArray, xml);
        // This and the next variable hide the helper functions of the same names, so documents
        // have to be built in the data slot.
        QFETCH(QString, imap);
        QFETCH(QString, smtp);
        QFETCH(QString, displayName);
        const std::optional<AutoconfigConfig> config = parseAutoconfig(xml, QStringLiteral("firma.com.tr"));
        // QVERIFY leaves the slot on failure, so the lines below never dereference an empty
        // optional.
        QVERIFY(config);
        QCOMPARE(describe(config->imap), imap);
        QCOMPARE(describe(config->smtp), smtp);
        QCOMPARE(config->displayName, displayName);
    }

    void rejectsWhatIsNotADocument_data()
    {
        const QByteArray good = imap("imap.firma.com.tr", "993", "SSL") + smtp("smtp.firma.com.tr", "465", "SSL");
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("HTML page") << QByteArray("<html><body>Alan adı satılık</body></html>");
        QTest::newRow("other root") << QByteArray("<config>") + good + "</config>";
        // Cuts the 15 characters of the closing root tag, the line break and "der>", so the text
        // ends in "</emailProvi".
        QTest::newRow("unclosed") << document(good).chopped(20);
        QTest::newRow("mismatched tags") << document(good).replace("</port>", "</prt>");
        QTest::newRow("trailing content") << document(good) + "<clientConfig/>";
        // mid(39) removes the helper's own XML declaration, 38 characters and a line break, since
        // this row brings its own in front of the DTD. The entity b stands for ten times a, so the
        // SMTP host would expand to 100 letters.
        QTest::newRow("DTD with entities")
            << QByteArray(R"(<?xml version="1.0"?><!DOCTYPE clientConfig [<!ENTITY a "aaaaaaaaaa">
                <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)")
                   + document(imap("imap.firma.com.tr", "993", "SSL") + smtp("&b;", "465", "SSL")).mid(39);
        // Both host names become a reference to an entity that no DTD declares.
        QTest::newRow("undeclared entity") << document(good).replace("firma.com.tr</hostname>", "&ext;</hostname>");
        // The 40 extra levels are all closed again, so the document is well formed and only its
        // nesting can be the reason for refusing it.
        QByteArray deep = "<clientConfig><emailProvider>";
        for (int i = 0; i < 40; ++i)
            deep += "<x>";
        for (int i = 0; i < 40; ++i)
            deep += "</x>";
        QTest::newRow("too deep") << deep + good + "</emailProvider></clientConfig>";
        // The display name alone fills the size limit; the markup around it takes the document
        // over.
        QTest::newRow("oversized")
            << document(good, "<displayName>" + QByteArray(int(kMaxAutoconfigBytes), 'a') + "</displayName>");
    }

    void rejectsWhatIsNotADocument()
    {
        QFETCH(QByteArray, xml);
        QCOMPARE(parseAutoconfig(xml, QStringLiteral("firma.com.tr")).has_value(), false);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryAutoconfig)
#include "test_discovery_autoconfig.moc"
