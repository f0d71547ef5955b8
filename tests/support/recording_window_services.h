#pragma once

#include "platform/opener.h"
#include "ui/window_services.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// An opener that records what it was asked and answers as told, launching nothing.
class RecordingOpener : public Opener {
public:
    QList<QUrl> urls;
    QStringList files;
    QStringList confirmations;
    QStringList suggestedNames;
    bool openAnswer = true;    // what openUrl and openLocalFile answer
    bool confirmAnswer = false;
    std::optional<QString> savePath;

    bool openUrl(QUrl url) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName) override;
    QCoro::Task<bool> confirmRiskyOpen(QString file) override;
    bool openLocalFile(QString path) override;
};

// The window's services of a screen test: every dialog asked for and notice shown is recorded.
class RecordingWindowServices : public WindowServices {
public:
    RecordingOpener recordingOpener;
    QList<ComposeRequest> composes;
    QList<std::optional<Contact>> contactEditors;
    QList<int> settingsTabs;
    QStringList notices;
    int accountDialogs = 0;
    int contactsPages = 0;
    int importDialogs = 0;
    int palettes = 0;

    Opener &opener() override { return recordingOpener; }
    void openCompose(ComposeRequest request) override { composes.append(std::move(request)); }
    void showContactEditor(std::optional<Contact> initial) override { contactEditors.append(std::move(initial)); }
    void showSettingsDialog(int tab) override { settingsTabs.append(tab); }
    void showNotice(QString text) override { notices.append(std::move(text)); }
    void showAccountDialog() override { ++accountDialogs; }
    void showContactsPage() override { ++contactsPages; }
    void showOutlookImportDialog() override { ++importDialogs; }
    void showCommandPalette() override { ++palettes; }
};
