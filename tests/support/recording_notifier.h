/*
 * Writes down the calls made to the notifier and shows nothing. Plain calls become short text
 * lines in one ordered list, while presented items and test notifications are kept apart from it.
 * Settings are held in memory and can be preset by the test or saved through the interface.
 */
#pragma once
// A notifier for tests of the program's start-up and tray: it records what it was asked.
#include "ui/program/mail_notifier.h"

#include <QStringList>

class RecordingNotifier : public MailNotifier {
public:
    QStringList calls;
    QList<NotifyItem> presented;
    QList<NotifySettings> styles;
    int tests = 0;
    QList<bool> focusAtTests; // whether the window counted as focused at each test notification

    QCoro::Task<> onNewMails(QList<qint64> ids) override
    {
        // Only the number of ids is kept: three new mails give "new 3".
        calls << QStringLiteral("new %1").arg(ids.size());
        co_return;
    }
    QCoro::Task<> open(qint64 id) override
    {
        calls << QStringLiteral("open %1").arg(id);
        co_return;
    }
    QCoro::Task<> markRead(qint64 id) override
    {
        calls << QStringLiteral("markRead %1").arg(id);
        co_return;
    }
    QCoro::Task<> present(QList<NotifyItem> items, NotifySettings settings) override
    {
        // The settings are repeated for each item, so presented and styles share an index; a call
        // with no items leaves no trace.
        for (const NotifyItem &item : items) {
            presented << item;
            styles << settings;
        }
        co_return;
    }
    QCoro::Task<> test(std::optional<NotifySettings>) override
    {
        ++tests;
        focusAtTests << focused();
        co_return;
    }
    void markReady() override { calls << QStringLiteral("ready"); }
    NotifySettings stored;
    NotifySettings settings() override { return stored; }
    void save(const NotifySettings &settings) override
    {
        // Stored before the signal, so a listener that calls settings() already gets the new
        // values.
        stored = settings;
        Q_EMIT changed();
    }
};
