// The Dovecot fixture that the IMAP tests run against: it starts, signs the user in over both
// listeners, serves what deliver() wrote, and its server-side helpers change and report what
// a client sees.
#include "support/dovecot_server.h"
#include "support/test_tls.h"

#include <QSslSocket>
#include <QTest>

namespace {

// A bare IMAP session, driven through the event loop (so in-process peers keep running).
class RawImap {
public:
    // Returns true only after the server's greeting has been read, so the first answer command()
    // reads belongs to its own command.
    bool open(const QString &host, quint16 port, bool tls)
    {
        if (tls)
            socket_.connectToHostEncrypted(host, port);
        else
            socket_.connectToHost(host, port);
        // For TLS a TCP connection is not enough: the greeting comes through the encrypted
        // channel, so the handshake must be over first.
        if (!QTest::qWaitFor([&] { return tls ? socket_.isEncrypted() : socket_.state() == QAbstractSocket::ConnectedState; }, 5000))
            return false;
        return readLine().startsWith("* OK");
    }

    // The server's OK still arrives in clear text, and the handshake may start only after it. IMAP
    // sends no second greeting once TLS is up, so none is awaited here.
    bool startTls()
    {
        if (!command("STARTTLS").constLast().contains(" OK "))
            return false;
        socket_.startClientEncryption();
        return QTest::qWaitFor([&] { return socket_.isEncrypted(); }, 5000);
    }

    // Sends one command; returns every line (trimmed) up to and including the tagged answer.
    QList<QByteArray> command(const QByteArray &text)
    {
        // Each command of a session gets a new tag, t1, t2 and so on, which tells its final answer
        // from the untagged lines before it.
        const QByteArray tag = "t" + QByteArray::number(++tag_);
        socket_.write(tag + ' ' + text + "\r\n");
        QList<QByteArray> lines;
        while (true) {
            const QByteArray raw = readLine();
            const QByteArray line = raw.trimmed();
            // Tests the raw line, not the trimmed one: a blank line from the server still holds
            // its line end, so it does not pass for a timeout.
            if (raw.isEmpty()) {
                lines.append("(no answer)");
                return lines;
            }
            lines.append(line);
            if (line.startsWith('+')) // only AUTHENTICATE continues here: a failure to acknowledge
                socket_.write("\r\n");
            if (line.startsWith(tag + ' '))
                return lines;
        }
    }

    // command() returns at least one line, so constLast() is valid. The "(no answer)" of a timeout
    // has no " OK " in it and counts as a failure.
    bool ok(const QByteArray &text) { return command(text).constLast().contains(" OK "); }

private:
    // One line with its line end; '' only when none came in time.
    QByteArray readLine()
    {
        if (!socket_.canReadLine() && !QTest::qWaitFor([&] { return socket_.canReadLine(); }, 5000))
            return {};
        return socket_.readLine();
    }

    QSslSocket socket_;
    int tag_ = 0;
};

// The subject also becomes the left part of the Message-ID, so messages with different subjects
// get different ids. Keep it to one ASCII word.
QByteArray message(const QByteArray &subject, const QByteArray &body = "Merhaba.\r\n")
{
    return "From: Mehmet Kaya <mehmet@example.com>\r\nTo: ayse@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\n\r\n" + body;
}

QByteArray joined(const QList<QByteArray> &lines)
{
    return lines.join('\n');
}

} // namespace

// The tests share one server, and what they deliver stays on it, so each test that delivers uses
// mailboxes no other test touches. Tests that need other server options start a server of their
// own.
class TestDovecotFixture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QSslSocket checks the server's certificate and RawImap ignores no errors, so the CA has
        // to be trusted before the first session. If this function fails, Qt Test runs none of the
        // tests.
        testtls::trustTestCa();
        QVERIFY(server_.start());
    }

    void signsInOnBothListeners_data()
    {
        QTest::addColumn<int>("security");
        QTest::newRow("ssl") << int(Security::ssl);
        QTest::newRow("starttls") << int(Security::starttls);
    }
    void signsInOnBothListeners()
    {
        QFETCH(int, security);
        const Account account = server_.account(Security(security));
        RawImap imap;
        // An ssl account starts encrypted; a starttls account starts in clear text and is upgraded
        // before the password is sent.
        QVERIFY(imap.open(account.imapHost, quint16(account.imapPort), Security(security) == Security::ssl));
        if (Security(security) == Security::starttls)
            QVERIFY(imap.startTls());
        QVERIFY(imap.ok("LOGIN \"" + account.username.toUtf8() + "\" \"" + server_.password().toUtf8() + "\""));
        QVERIFY(imap.ok("LOGOUT"));

        RawImap wrong;
        // Both rows try the wrong password on the TLS port, so that the refusal is due to the
        // password and not to a missing encryption.
        QVERIFY(wrong.open(account.imapHost, quint16(server_.tlsPort()), true));
        QVERIFY(!wrong.ok("LOGIN \"" + account.username.toUtf8() + "\" \"yanlis\""));
    }

    void servesDeliveredMailInOrder()
    {
        // These must be the first messages in INBOX: the checks below expect three messages in all
        // and UID 2 for "ikinci".
        QVERIFY(server_.deliverMany(QStringLiteral("INBOX"),
                                    {{message("birinci"), {}}, {message("ikinci"), {QStringLiteral("\\Seen"), QStringLiteral("\\Flagged")}},
                                     {message("ucuncu"), {}}}));
        QVERIFY(server_.deliver(QStringLiteral("Arşiv Eski"), message("eski")));
        QVERIFY(server_.deliver(QStringLiteral("Projeler/Tolvi"), message("proje"), {QStringLiteral("\\Answered")}));

        RawImap imap;
        QVERIFY(imap.open(server_.host(), server_.tlsPort(), true));
        QVERIFY(imap.ok("LOGIN \"" + server_.user().toUtf8() + "\" \"" + server_.password().toUtf8() + "\""));

        const QByteArray list = joined(imap.command("LIST \"\" \"*\""));
        // Mailbox names travel in modified UTF-7: ş is U+015F, and its bytes 01 5F are AV8 in
        // base64, so Arşiv becomes Ar&AV8-iv. The space in the name makes the server quote it.
        QVERIFY2(list.contains("\"/\" \"Ar&AV8-iv Eski\""), list.constData());
        QVERIFY2(list.contains("\"/\" Projeler/Tolvi"), list.constData());
        // Each string reaches from the last attribute over the delimiter to the name, so the
        // attribute has to belong to that very mailbox.
        for (const char *special : {"\\Sent) \"/\" Sent", "\\Drafts) \"/\" Drafts", "\\Trash) \"/\" Trash",
                                    "\\Junk) \"/\" Junk", "\\Archive) \"/\" Archive"})
            QVERIFY2(list.contains(special), special);

        const QByteArray select = joined(imap.command("SELECT INBOX"));
        QVERIFY2(select.contains("* 3 EXISTS"), select.constData());
        // BODY.PEEK reads the header without setting \Seen, so the flags stay as they were
        // delivered.
        const QList<QByteArray> fetch = imap.command("UID FETCH 1:* (UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])");
        const QByteArray all = joined(fetch);
        const qsizetype first = all.indexOf("birinci"), second = all.indexOf("ikinci"), third = all.indexOf("ucuncu");
        // indexOf gives -1 for a missing subject; a first position above 0 and rising ones after
        // it rule that out for all three.
        QVERIFY2(first > 0 && first < second && second < third, all.constData());
        const qsizetype uid2 = all.indexOf("UID 2 FLAGS (");
        QVERIFY(uid2 > 0);
        // Cuts from UID 2 to the first ")", the end of its flag list, so the flags of other
        // messages cannot satisfy the check.
        const QByteArray flags2 = all.mid(uid2, all.indexOf(')', uid2) - uid2);
        QVERIFY2(flags2.contains("\\Seen") && flags2.contains("\\Flagged"), flags2.constData());

        const QByteArray archive = joined(imap.command("SELECT \"Ar&AV8-iv Eski\""));
        QVERIFY2(archive.contains("* 1 EXISTS"), archive.constData());
        const QByteArray nested = joined(imap.command("EXAMINE Projeler/Tolvi"));
        QVERIFY2(nested.contains("* 1 EXISTS"), nested.constData());
        QVERIFY(joined(imap.command("FETCH 1 (FLAGS)")).contains("\\Answered"));
        imap.ok("LOGOUT");
    }

    // Size limits are tested to the byte, so the server must report the size delivered.
    void reportsTheDeliveredSize()
    {
        QByteArray raw = message("buyuk");
        // Fills up to two bytes short of the target and ends with the line end: for h bytes so
        // far, h + (614401 - h - 2) + 2 = 614401.
        raw += QByteArray(614'401 - raw.size() - 2, 'x') + "\r\n";
        QCOMPARE(raw.size(), 614'401);
        QVERIFY(server_.deliver(QStringLiteral("Boyut"), raw));

        RawImap imap;
        QVERIFY(imap.open(server_.host(), server_.tlsPort(), true));
        QVERIFY(imap.ok("LOGIN \"" + server_.user().toUtf8() + "\" \"" + server_.password().toUtf8() + "\""));
        QVERIFY(imap.ok("EXAMINE Boyut"));
        const QByteArray fetch = joined(imap.command("FETCH 1 (RFC822.SIZE)"));
        QVERIFY2(fetch.contains("RFC822.SIZE 614401"), fetch.constData());
    }

    // What the sync tests rely on to change the server between two syncs.
    void serverSideChanges()
    {
        const QString box = QStringLiteral("Değişiklik");
        QVERIFY(server_.deliverMany(box, {{message("a"), {}}, {message("b"), {}}, {message("c"), {}}}));
        QCOMPARE(server_.mailboxUids(box), (QList<qint64>{1, 2, 3}));
        QCOMPARE(server_.messageFlags(box, 2), QStringList());

        QVERIFY(server_.addFlags(box, 2, {QStringLiteral("\\Seen"), QStringLiteral("\\Flagged")}));
        QStringList flags = server_.messageFlags(box, 2);
        flags.sort();
        QCOMPARE(flags, (QStringList{QStringLiteral("\\Flagged"), QStringLiteral("\\Seen")}));
        QVERIFY(server_.removeFlags(box, 2, {QStringLiteral("\\Flagged")}));
        QCOMPARE(server_.messageFlags(box, 2), QStringList{QStringLiteral("\\Seen")});

        // Leaves UIDs 2 and 3. The next delivery must get 4, because IMAP does not give out a UID
        // again under the same UIDVALIDITY.
        QVERIFY(server_.expunge(box, 1));
        QCOMPARE(server_.mailboxUids(box), (QList<qint64>{2, 3}));
        QVERIFY(server_.deliver(box, message("d")));
        QCOMPARE(server_.mailboxUids(box), (QList<qint64>{2, 3, 4}));

        const quint32 before = server_.uidValidity(box);
        QVERIFY(before != 0);
        // A changed UIDVALIDITY tells a client that the UIDs it has stored no longer hold. The new
        // value is higher than the old one, as IMAP asks for.
        QVERIFY(server_.setUidValidity(box, before + 1000));
        QCOMPARE(server_.uidValidity(box), before + 1000);

        RawImap imap;
        QVERIFY(imap.open(server_.host(), server_.tlsPort(), true));
        QVERIFY(imap.ok("LOGIN \"" + server_.user().toUtf8() + "\" \"" + server_.password().toUtf8() + "\""));
        // ğ is U+011F, written AR8, and ş is AV8 as above. The three messages expected are b, c
        // and d.
        const QByteArray select = joined(imap.command("SELECT \"De&AR8-i&AV8-iklik\""));
        QVERIFY2(select.contains("[UIDVALIDITY " + QByteArray::number(before + 1000) + "]"), select.constData());
        QVERIFY2(select.contains("* 3 EXISTS"), select.constData());

        // Nothing is ever delivered to this mailbox; asking for its UIDs must give an empty list.
        QVERIFY(server_.mailboxUids(QStringLiteral("Yok")).isEmpty());
    }

    void capabilitiesWithoutMoveAndUidplus_data()
    {
        QTest::addColumn<bool>("without");
        QTest::newRow("default") << false;
        QTest::newRow("withoutMoveAndUidplus") << true;
    }
    void capabilitiesWithoutMoveAndUidplus()
    {
        QFETCH(bool, without);
        DovecotServer server({.withoutMoveAndUidplus = without});
        QVERIFY(server.start());
        RawImap imap;
        // Starts on the plain port, since STARTTLS is offered only while the connection is not yet
        // encrypted.
        QVERIFY(imap.open(server.host(), server.plainPort(), false));
        const QByteArray before = joined(imap.command("CAPABILITY"));
        QVERIFY2(before.contains(" STARTTLS"), before.constData());
        QVERIFY(imap.startTls());
        QVERIFY(imap.ok("LOGIN \"" + server.user().toUtf8() + "\" \"" + server.password().toUtf8() + "\""));
        // Asked again after the sign-in, because a server may announce more capabilities to a
        // signed-in user than before.
        const QByteArray after = joined(imap.command("CAPABILITY"));
        QVERIFY(after.contains(" SPECIAL-USE"));
        // The default row proves that the server normally offers both extensions, the other row
        // that the option removes both.
        QCOMPARE(after.contains(" MOVE"), !without);
        QCOMPARE(after.contains(" UIDPLUS"), !without);
    }

    void oauthSignIn()
    {
        DovecotServer server({.oauth = true});
        QVERIFY(server.start());
        auto xoauth2 = [&](const QString &token) {
            // XOAUTH2 ends each field with the byte 0x01 and the whole text with one more. The
            // literal is split before "auth" because a hex escape takes in every hex digit that
            // follows, and "a" is one.
            const QByteArray raw = "user=" + server.user().toUtf8() + "\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
            return "AUTHENTICATE XOAUTH2 " + raw.toBase64();
        };
        RawImap good;
        QVERIFY(good.open(server.host(), server.tlsPort(), true));
        QVERIFY(good.ok(xoauth2(server.oauthToken())));
        QVERIFY(joined(good.command("SELECT INBOX")).contains(" OK "));

        RawImap bad;
        QVERIFY(bad.open(server.host(), server.tlsPort(), true));
        // A server may first answer a refused token with a "+" line that holds the error.
        // command() replies with an empty line, after which the tagged refusal can come.
        const QList<QByteArray> refused = bad.command(xoauth2(QStringLiteral("gecersiz")));
        QVERIFY(!refused.constLast().contains(" OK "));

        // Turning on OAuth must not turn off the sign-in with a password.
        RawImap password;
        QVERIFY(password.open(server.host(), server.tlsPort(), true));
        QVERIFY(password.ok("LOGIN \"" + server.user().toUtf8() + "\" \"" + server.password().toUtf8() + "\""));
    }

private:
    DovecotServer server_;
};

QTEST_GUILESS_MAIN(TestDovecotFixture)
#include "test_dovecot_fixture.moc"
