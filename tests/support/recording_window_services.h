#pragma once

#include "platform/opener.h"
#include "ui/window_services.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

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

// The window's services of a screen test: every dialog asked for and notice shown is recorded,
// with the context it was asked from; each dialog call ends at once, as a dialog closed at once,
// with the answer set here (no, nothing picked, cancelled unless set).
class RecordingWindowServices : public WindowServices {
public:
    RecordingOpener recordingOpener;
    QList<ConfirmRequest> questions;
    bool confirmAnswer = false;
    QPointer<QWidget> questionsIn; // when set, a question is asked in that window and answered there
    QList<FileRequest> fileRequests;
    QStringList filesAnswer;
    QList<std::pair<QString, QTime>> timeRequests; // title and preset
    std::optional<QTime> timeAnswer;
    QStringList recipientTitles;
    QStringList recipientsAnswer;
    QList<std::pair<SignatureData, QString>> designs; // what the designer was opened with
    std::optional<SignatureEditResult> designAnswer;
    QList<ComposeDraft> composeWindows;
    std::optional<QString> composeWindowFailure; // thrown by openComposeWindow when set
    QList<ComposeRequest> composes;
    QList<std::optional<Contact>> contactEditors;
    QList<SettingsSection> settingsSections;
    QStringList notices;
    QList<NoticeLength> noticeLengths; // beside notices
    int accountDialogs = 0;
    int contactsPages = 0;
    int importDialogs = 0;
    int palettes = 0;
    QList<QPointer<QWidget>> contexts; // of every dialog call, in order

    Opener &opener() override { return recordingOpener; }
    void showNotice(QString text, NoticeLength length = NoticeLength::usual) override
    {
        notices.append(std::move(text));
        noticeLengths.append(length);
    }
    QCoro::Task<bool> confirm(QWidget *context, ConfirmRequest request) override;
    QCoro::Task<QStringList> pickFiles(QWidget *context, FileRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QString title, QTime preset) override;
    QCoro::Task<QStringList> pickRecipients(QWidget *context, QString title) override;
    QCoro::Task<std::optional<SignatureEditResult>> editSignature(QWidget *context, SignatureData data, QString name) override;
    QCoro::Task<> openComposeWindow(ComposeDraft draft) override;
    QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) override
    {
        composes.append(std::move(request));
        return ended(context);
    }
    QCoro::Task<> showContactEditor(QWidget *context, std::optional<Contact> initial) override
    {
        contactEditors.append(std::move(initial));
        return ended(context);
    }
    QCoro::Task<> showSettingsDialog(QWidget *context, SettingsSection section) override
    {
        settingsSections.append(section);
        return ended(context);
    }
    QCoro::Task<> showAccountDialog(QWidget *context) override { ++accountDialogs; return ended(context); }
    QCoro::Task<> showContactsPage(QWidget *context) override { ++contactsPages; return ended(context); }
    QCoro::Task<> showOutlookImportDialog(QWidget *context) override { ++importDialogs; return ended(context); }
    QCoro::Task<> showCommandPalette(QWidget *context) override { ++palettes; return ended(context); }

private:
    // Records the context and ends at once.
    QCoro::Task<> ended(QWidget *context);
};
