#include "support/recording_window_services.h"

bool RecordingOpener::openUrl(QUrl url)
{
    urls.append(std::move(url));
    return openAnswer;
}

QCoro::Task<std::optional<QString>> RecordingOpener::chooseSavePath(QString suggestedName)
{
    suggestedNames.append(suggestedName);
    co_return std::optional<QString>(savePath); // a plain member would be moved out by co_return
}

QCoro::Task<bool> RecordingOpener::confirmRiskyOpen(QString file)
{
    confirmations.append(file);
    co_return confirmAnswer;
}

bool RecordingOpener::openLocalFile(QString path)
{
    files.append(std::move(path));
    return openAnswer;
}

QCoro::Task<> RecordingWindowServices::openCompose(QWidget *context, ComposeRequest request)
{
    contexts.append(context);
    composes.append(std::move(request));
    co_return;
}

QCoro::Task<> RecordingWindowServices::showContactEditor(QWidget *context, std::optional<Contact> initial)
{
    contexts.append(context);
    contactEditors.append(std::move(initial));
    co_return;
}

QCoro::Task<> RecordingWindowServices::showSettingsDialog(QWidget *context, SettingsSection section)
{
    contexts.append(context);
    settingsSections.append(section);
    co_return;
}

QCoro::Task<> RecordingWindowServices::showAccountDialog(QWidget *context)
{
    contexts.append(context);
    ++accountDialogs;
    co_return;
}

QCoro::Task<> RecordingWindowServices::showContactsPage(QWidget *context)
{
    contexts.append(context);
    ++contactsPages;
    co_return;
}

QCoro::Task<> RecordingWindowServices::showOutlookImportDialog(QWidget *context)
{
    contexts.append(context);
    ++importDialogs;
    co_return;
}

QCoro::Task<> RecordingWindowServices::showCommandPalette(QWidget *context)
{
    contexts.append(context);
    ++palettes;
    co_return;
}
