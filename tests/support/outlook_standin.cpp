#include "support/outlook_standin.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

OutlookStandin::OutlookStandin()
{
    qputenv("TOLVI_STANDIN_LOG", dir_.filePath(QStringLiteral("standin.log")).toUtf8());
    setScenario(QStringLiteral("ok"));
    setMailbox(sampleMailbox());
}

OutlookStandin::~OutlookStandin()
{
    // The environment belongs to the whole test program, so without this later tests would inherit
    // paths into a deleted folder.
    qunsetenv("TOLVI_STANDIN_LOG");
    qunsetenv("TOLVI_STANDIN_MAILBOX");
    qunsetenv("TOLVI_STANDIN_SCENARIO");
}

QString OutlookStandin::program() { return testpaths::outlookStandin(); }

void OutlookStandin::setMailbox(const Json &mailbox)
{
    // The path is the same on each call, so a second mailbox replaces the first and is seen by
    // processes that read the file afterwards.
    const QString path = dir_.filePath(QStringLiteral("mailbox.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(json::dumpUtf8(mailbox));
    qputenv("TOLVI_STANDIN_MAILBOX", path.toUtf8());
}

void OutlookStandin::setScenario(const QString &scenario) { qputenv("TOLVI_STANDIN_SCENARIO", scenario.toUtf8()); }

QStringList OutlookStandin::log() const
{
    QFile f(dir_.filePath(QStringLiteral("standin.log")));
    // Before a run has written anything there is no file, which reads as an empty log.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

OutlookImporterOptions OutlookStandin::options() const
{
    OutlookImporterOptions o;
    o.interpreter = program();
    o.killAfterStop = std::chrono::milliseconds(200);
    o.quitGrace = std::chrono::milliseconds(2000);
    return o;
}

QString OutlookStandin::file(const QString &name, const QByteArray &content) const
{
    // A name used twice overwrites the earlier file. The bytes are flushed when f closes on
    // return, so the caller can use the path at once.
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path;
}

Json OutlookStandin::sampleMailbox()
{
    // Mails differ only in subject, sender address and message id; the text follows from the
    // subject, as "Rapor" gives "Merhaba, Rapor".
    auto mail = [](const char *subject, const char *from, const char *id) {
        return Json{{"subject", subject}, {"fromName", "Ali Veli"}, {"fromEmail", from},
                    {"to", Json::array({Json{{"name", "Ayşe"}, {"email", "ayse@tolvi.test"}}})},
                    {"text", std::string("Merhaba, ") + subject}, {"messageId", id}};
    };
    // Four items, though only three are mails: the third has a class and a subject but no sender,
    // text or id. The first id has a capital letter and the last is empty, so tests that count or
    // compare ids depend on these exact values.
    Json inbox = Json::array({mail("Toplantı", "ali@ornek.com", "<A1@ornek.com>"),
                              mail("Rapor", "ali@ornek.com", "<a2@ornek.com>"),
                              Json{{"class", 53}, {"subject", "Davet"}},
                              mail("Fatura", "muhasebe@ornek.com", "")});
    // The trash and the outbox are mail folders with an empty item list, while the calendar is
    // marked as not mail and has no list at all. The project folder is nested by its path alone
    // and has no role.
    Json folders = Json::array({
        Json{{"id", "F-IN"}, {"path", "Gelen Kutusu"}, {"role", "inbox"}, {"items", inbox}},
        Json{{"id", "F-PRJ"}, {"path", "Gelen Kutusu/Projeler"}, {"items", Json::array({mail("Proje", "can@ornek.com", "<p1@x>")})}},
        Json{{"id", "F-SENT"}, {"path", "Gönderilmiş Öğeler"}, {"role", "sent"}, {"items", Json::array({mail("Yanıt", "ayse@tolvi.test", "<s1@x>")})}},
        Json{{"id", "F-DEL"}, {"path", "Silinmiş Öğeler"}, {"role", "trash"}, {"items", Json::array()}},
        Json{{"id", "F-JUNK"}, {"path", "Gereksiz E-posta"}, {"role", "junk"}, {"items", Json::array({mail("Kampanya", "spam@ornek.com", "<j1@x>")})}},
        Json{{"id", "F-OUT"}, {"path", "Giden Kutusu"}, {"role", "outbox"}, {"items", Json::array()}},
        Json{{"id", "F-CAL"}, {"path", "Takvim"}, {"mail", false}},
    });
    // The second store holds nothing but a calendar, so it has no mail folder to offer.
    return Json{{"stores", Json::array({
        Json{{"id", "S-1"}, {"name", "ayse@tolvi.test"}, {"email", ""}, {"folders", folders}},
        Json{{"id", "S-EMPTY"}, {"name", "Genel Klasörler"}, {"folders", Json::array({Json{{"id", "X"}, {"path", "Takvim"}, {"mail", false}}})}},
    })}};
}
