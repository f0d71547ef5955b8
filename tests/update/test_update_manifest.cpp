// The signed manifest: signatures by the trusted keys (rotation included), the payload's checks
// in their order, the download address on the portal, versions and the installer's name.
#include "core/failure.h"
#include "core/json.h"
#include "support/update_portal.h"
#include "update/manifest.h"
#include "update/update_exception.h"
#include "update/updater.h"

#include <QtTest>

namespace {

// Tests how an update manifest is accepted or refused. The manifest is a JSON object that carries
// the payload as a text, with a signature over that text; verifyManifest checks the signature
// before the content, while fromPayload is also called directly to reach the content checks
// without signing. sourceFor supplies the trusted key, the portal and the installed version, and
// failureOf turns an exception into a text that the data rows can name. The digest is 64
// characters, the length of a SHA-256 in hex, in the lower case that results are compared with.
const QByteArray kDigest = QByteArray(64, 'a');

// Trusts the public half of this one key, so a manifest signed by another generated key is
// refused. The installed version is older than the 2.0.0+5 that payload() offers.
UpdateSource sourceFor(const TestSigningKey &key)
{
    UpdateSource source;
    source.portal = QUrl(QStringLiteral("https://indir.example.com"));
    source.trustedKeys = {key.publicBase64()};
    source.currentVersion = QStringLiteral("1.3.13+21");
    return source;
}

// With empty fields this is a complete payload that passes the checks. Extra fields land straight
// after the size, so they must begin with a comma.
QByteArray payload(const QByteArray &fields)
{
    return "{\"app\":\"tolvi-mail-windows\",\"version\":\"2.0.0+5\",\"url\":\"https://indir.example.com/indir/tolvi-mail/"
           "setup.exe\",\"sha256\":\"" + kDigest + "\",\"size\":1000" + fields + "}";
}

// Tells the two failure types apart by text: an UpdateException gets the prefix "update: ", a
// plain Failure keeps its bare message.
QString failureOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const UpdateException &e) {
        return QStringLiteral("update: ") + e.message();
    } catch (const Failure &e) {
        return e.message();
    }
    // Nothing was thrown. A null QString equals an empty one, so this matches the empty failure
    // column.
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the rows for the slot of the same name.
class TestUpdateManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signatures_data();
    void signatures();
    void rotationAcceptsEitherKey();
    void payloadChecks_data();
    void payloadChecks();
    void downloadAddress_data();
    void downloadAddress();
    void versions();
    void enabledFollowsSwitchAndVersion();
};

// The expected text shows the stage that refuses: a body that is no JSON object, a payload or
// signature not given as a text, then a signature that does not match.
void TestUpdateManifest::signatures_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("failure");
    QTest::newRow("good") << "good" << "";
    QTest::newRow("wrong key") << "wrong-key" << "update: Sürüm bilgisinin imzası doğrulanamadı";
    QTest::newRow("payload reformatted after signing") << "tampered" << "update: Sürüm bilgisinin imzası doğrulanamadı";
    QTest::newRow("signature truncated") << "truncated" << "update: Sürüm bilgisinin imzası doğrulanamadı";
    QTest::newRow("signature not Base64") << "garbage" << "update: Sürüm bilgisinin imzası doğrulanamadı";
    QTest::newRow("body cut short") << "cut" << "update: Sürüm bilgisi okunamadı";
    QTest::newRow("not an object") << "array" << "update: Sürüm bilgisi okunamadı";
    QTest::newRow("no signature") << "unsigned" << "update: Sürüm bilgisi imzasız";
    QTest::newRow("payload an object, not a text") << "object-payload" << "update: Sürüm bilgisi imzasız";
    // No "update: " here: the signature holds, and reading the signed text as JSON then throws a
    // plain Failure.
    QTest::newRow("signed payload is not JSON") << "signed-garbage" << "sürüm bilgisinin içeriği JSON nesnesi değil";
}

// Starts from a good manifest and lets the row's shape replace or damage it; "good" matches no
// branch and goes through unchanged.
void TestUpdateManifest::signatures()
{
    QFETCH(QString, shape);
    QFETCH(QString, failure);
    const TestSigningKey key = TestSigningKey::generate();
    const TestSigningKey other = TestSigningKey::generate();
    const QByteArray p = payload({});
    QByteArray body = key.manifest(p);
    if (shape == QLatin1String("wrong-key"))
        body = other.manifest(p);
    // The signature covers the exact bytes of the payload text. One added space leaves the same
    // JSON value, yet it must be refused.
    if (shape == QLatin1String("tampered"))
        body = "{\"payload\":" + QByteArray(json::dumpUtf8(json::fromQString(QString::fromUtf8(p + " ")))) +
               ",\"signature\":\"" + key.sign(p).toLatin1() + "\"}";
    // Forty characters are ten whole Base64 groups, so the text still decodes, to 30 bytes; it is
    // the shortened signature that has to fail.
    if (shape == QLatin1String("truncated"))
        body = "{\"payload\":" + json::dumpUtf8(json::fromQString(QString::fromUtf8(p))) + ",\"signature\":\"" +
               key.sign(p).left(40).toLatin1() + "\"}";
    // The body stays valid JSON, so the refusal comes from the signature's text and not from
    // reading the manifest.
    if (shape == QLatin1String("garbage"))
        body = "{\"payload\":" + json::dumpUtf8(json::fromQString(QString::fromUtf8(p))) + ",\"signature\":\"@@@\"}";
    if (shape == QLatin1String("cut"))
        body.chop(10);
    if (shape == QLatin1String("array"))
        body = "[" + body + "]";
    if (shape == QLatin1String("unsigned"))
        body = "{\"payload\":" + json::dumpUtf8(json::fromQString(QString::fromUtf8(p))) + "}";
    // The signature is right for these bytes, but the payload stands in the body as a nested
    // object. Without a payload text there is nothing to verify, so it counts as unsigned.
    if (shape == QLatin1String("object-payload"))
        body = "{\"payload\":" + p + ",\"signature\":\"" + key.sign(p).toLatin1() + "\"}";
    if (shape == QLatin1String("signed-garbage"))
        body = key.manifest("not json");

    // Declared outside the lambda so that the values outlive the call and can be compared below.
    UpdateInfo info;
    const QString got = failureOf([&] { info = verifyManifest(QString::fromUtf8(body), sourceFor(key)); });
    QCOMPARE(got, failure);
    if (failure.isEmpty()) {
        QCOMPARE(info.version, QStringLiteral("2.0.0+5"));
        QCOMPARE(info.size, 1000);
        QCOMPARE(info.sha256, QString::fromLatin1(kDigest));
    }
}

// Covers a change of keys: while both are listed either one is enough, and once the old key is
// dropped its manifests are refused.
void TestUpdateManifest::rotationAcceptsEitherKey()
{
    const TestSigningKey oldKey = TestSigningKey::generate();
    const TestSigningKey newKey = TestSigningKey::generate();
    UpdateSource source = sourceFor(oldKey);
    // The unreadable entry comes first on purpose: it must be passed over without stopping the
    // search at the keys behind it.
    source.trustedKeys = {QStringLiteral("not a key"), oldKey.publicBase64(), newKey.publicBase64()};
    for (const TestSigningKey *key : {&oldKey, &newKey})
        QCOMPARE(verifyManifest(QString::fromUtf8(key->manifest(payload({}))), source).version, QStringLiteral("2.0.0+5"));
    source.trustedKeys = {newKey.publicBase64()};
    QCOMPARE(failureOf([&] { verifyManifest(QString::fromUtf8(oldKey.manifest(payload({}))), source); }),
             QStringLiteral("update: Sürüm bilgisinin imzası doğrulanamadı"));
}

// The bodies carry no version. In failing rows the last two columns are fillers, since
// payloadChecks() compares them only on success.
void TestUpdateManifest::payloadChecks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QString>("minVersion");
    const QByteArray url = "\"url\":\"https://indir.example.com/indir/tolvi-mail/s.exe\"";
    const QByteArray digest = "\"sha256\":\"" + kDigest + "\"";
    // Adds the right app name and the braces; here the fields must not begin with a comma.
    const auto with = [&](const QByteArray &fields) { return "{\"app\":\"tolvi-mail-windows\"," + fields + "}"; };
    QTest::newRow("mandatory by default") << with(url + "," + digest + ",\"size\":5") << "" << true << "0.0.0";
    QTest::newRow("optional") << with(url + "," + digest + ",\"size\":5,\"mandatory\":false,\"min_version\":\"1.0.0\"")
                              << "" << false << "1.0.0";
    // The number 0 is not read as false: a value of the wrong kind leaves the default, mandatory.
    QTest::newRow("mandatory not a boolean") << with(url + "," + digest + ",\"size\":5,\"mandatory\":0") << "" << true << "0.0.0";
    // Accepted, and compared with the lower-case kDigest afterwards, so the digest must come out
    // in lower case.
    QTest::newRow("digest in upper case") << with(url + ",\"sha256\":\"" + kDigest.toUpper() + "\",\"size\":5") << "" << true << "0.0.0";
    // 524288000 is 500 × 1024 × 1024 bytes and still passes; the row with one byte more is
    // refused.
    QTest::newRow("size at the limit") << with(url + "," + digest + ",\"size\":524288000") << "" << true << "0.0.0";
    QTest::newRow("fractional size cut") << with(url + "," + digest + ",\"size\":1.9") << "" << true << "0.0.0";
    QTest::newRow("other app") << "{\"app\":\"other\"," + url + "," + digest + ",\"size\":5}"
                               << "Sürüm bilgisi bu uygulamaya ait değil" << true << "";
    // Url and digest are missing too, so the message proves the order. QByteArray is spelled out
    // because Qt Test stores a bare literal as a QString, which would not fit the column.
    QTest::newRow("app checked before url") << QByteArray("{\"size\":5}") << "Sürüm bilgisi bu uygulamaya ait değil" << true << "";
    QTest::newRow("no url") << with(digest + ",\"size\":5") << "Sürüm bilgisindeki indirme adresi kabul edilmedi" << true << "";
    QTest::newRow("no digest") << with(url + ",\"size\":5") << "Sürüm bilgisinde özet yok" << true << "";
    QTest::newRow("short digest") << with(url + ",\"sha256\":\"abc\",\"size\":5") << "Sürüm bilgisinde özet yok" << true << "";
    QTest::newRow("size above the limit") << with(url + "," + digest + ",\"size\":524288001")
                                          << "Sürüm bilgisinde boyut geçersiz" << true << "";
    // The fraction is cut before the range check: 0.5 becomes 0 and is refused, while 1.9 above
    // becomes 1 and passes.
    QTest::newRow("size 0") << with(url + "," + digest + ",\"size\":0.5") << "Sürüm bilgisinde boyut geçersiz" << true << "";
    QTest::newRow("size negative") << with(url + "," + digest + ",\"size\":-4") << "Sürüm bilgisinde boyut geçersiz" << true << "";
    QTest::newRow("size missing") << with(url + "," + digest) << "Sürüm bilgisinde boyut geçersiz" << true << "";
}

void TestUpdateManifest::payloadChecks()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QFETCH(bool, mandatory);
    QFETCH(QString, minVersion);
    const TestSigningKey key = TestSigningKey::generate();
    UpdateInfo info;
    // The parse result is dereferenced at once, so each row's body must be valid JSON. The key
    // only completes the source; no signature is checked here.
    const QString got = failureOf([&] { info = UpdateInfo::fromPayload(*json::parse(body), sourceFor(key)); });
    QCOMPARE(got, failure.isEmpty() ? QString() : QStringLiteral("update: ") + failure);
    if (failure.isEmpty()) {
        QCOMPARE(info.mandatory, mandatory);
        QCOMPARE(info.minVersion, minVersion);
        QCOMPARE(info.sha256, QString::fromLatin1(kDigest));
        QCOMPARE(info.version, QStringLiteral("null")); // none given: never newer
        QVERIFY(!info.isNewerThan(QStringLiteral("0.0.0")));
    }
}

// Only the first address is accepted. The others differ from it in scheme, host, port or folder,
// or could be read as another path by a different URL parser.
void TestUpdateManifest::downloadAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("in the folder") << "https://indir.example.com/indir/tolvi-mail/a/setup.exe" << true;
    QTest::newRow("plain HTTP") << "http://indir.example.com/indir/tolvi-mail/setup.exe" << false;
    QTest::newRow("outside the folder") << "https://indir.example.com/indir/other/setup.exe" << false;
    // Begins with the right folder, but resolves to /indir/x.exe, so a comparison of the prefix
    // alone would let it through.
    QTest::newRow("dot dot after the prefix") << "https://indir.example.com/indir/tolvi-mail/../x.exe" << false;
    QTest::newRow("encoded dot") << "https://indir.example.com/indir/tolvi-mail/%2e%2E/x.exe" << false;
    QTest::newRow("encoded slash") << "https://indir.example.com/indir/tolvi-mail/a%2Fb.exe" << false;
    QTest::newRow("encoded backslash") << "https://indir.example.com/indir/tolvi-mail/a%5cb.exe" << false;
    QTest::newRow("backslash") << "https://indir.example.com/indir/tolvi-mail/a\\..\\b.exe" << false;
    // The portal's address is a plain text prefix of this one; the comparison has to reach the
    // slash after the host.
    QTest::newRow("host as a prefix of another") << "https://indir.example.com.evil.net/indir/tolvi-mail/s.exe" << false;
    // Everything before the @ is user information, and the host is what follows it.
    QTest::newRow("user name before the host") << "https://indir.example.com@evil.net/indir/tolvi-mail/s.exe" << false;
    QTest::newRow("other port") << "https://indir.example.com:8443/indir/tolvi-mail/s.exe" << false;
    // DNS ignores case, but the address is still refused: it must match the portal as written.
    QTest::newRow("host in other case") << "https://INDIR.example.com/indir/tolvi-mail/s.exe" << false;
    QTest::newRow("query") << "https://indir.example.com/indir/tolvi-mail/s.exe?x=1" << false;
}

void TestUpdateManifest::downloadAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    const TestSigningKey key = TestSigningKey::generate();
    QCOMPARE(sourceFor(key).acceptsDownload(url), accepted);
}

void TestUpdateManifest::versions()
{
    UpdateInfo info;
    info.version = QStringLiteral("2.0.0+5");
    QCOMPARE(info.installerName(), QStringLiteral("TolviMail-Setup-x64-2.0.0.5.exe"));
    QCOMPARE(info.label(), QStringLiteral("2.0.0.5"));
    info.version = QStringLiteral("2.0/../x");
    // Each slash turns into a dot, so "/../" gives four dots and the name holds no path separator.
    QCOMPARE(info.installerName(), QStringLiteral("TolviMail-Setup-x64-2.0....x.exe"));

    // The parts before the plus are equal, so the build number decides: 22 is newer than 21.
    info.version = QStringLiteral("1.3.13+22");
    info.mandatory = false;
    QVERIFY(info.isNewerThan(QStringLiteral("1.3.13+21")));
    QVERIFY(!info.requiredFor(QStringLiteral("1.3.13+21")));
    info.minVersion = QStringLiteral("1.3.13+22"); // below min_version: required though optional
    QVERIFY(info.requiredFor(QStringLiteral("1.3.13+21")));
    info.version = QStringLiteral("1.3.13+21"); // an old or equal version is never required
    info.mandatory = true;
    QVERIFY(!info.isNewerThan(QStringLiteral("1.3.13+21")));
    QVERIFY(!info.requiredFor(QStringLiteral("1.3.13+21")));
}

// The switch is read from the environment, where only "1" of the values tried here turns updates
// off; a 0.0.0 version turns them off by itself.
void TestUpdateManifest::enabledFollowsSwitchAndVersion()
{
    const TestSigningKey key = TestSigningKey::generate();
    qputenv("TOLVI_NO_UPDATE", "1");
    QVERIFY(!Updater(sourceFor(key)).enabled());
    qputenv("TOLVI_NO_UPDATE", "yes");
    QVERIFY(Updater(sourceFor(key)).enabled());
    // Must be cleared before the checks below, so that the development version is what disables
    // the last updater and not the switch.
    qunsetenv("TOLVI_NO_UPDATE");
    QVERIFY(Updater(sourceFor(key)).enabled());
    UpdateSource development = sourceFor(key);
    development.currentVersion = QStringLiteral("0.0.0+9");
    QVERIFY(!Updater(development).enabled());
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "test_update_manifest.moc"
