#include "platform/desktop_opener.h"

#include "core/answer_once.h"
#include "platform/risky_file.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace {

// Opens the dialog without a nested event loop and waits for its result. The dialog is not
// deleted on close, so the caller can still read it afterwards when it is alive.
QCoro::Task<int> answerOf(QPointer<QDialog> dialog)
{
    // A dialog whose window goes away first counts as rejected.
    auto answer = std::make_unique<AnswerOnce>(dialog.data(), QDialog::Rejected);
    QObject::connect(dialog.data(), &QDialog::finished, answer.get(), &AnswerOnce::answer);
    dialog->open();
    co_return co_await qCoro(answer.get(), &AnswerOnce::answered);
}

// The window a dialog belongs to: the active one, but never another dialog, which may be on its way out
// (and would take this one with it).
QWidget *dialogParent()
{
    QWidget *window = QApplication::activeWindow();
    while (window && qobject_cast<QDialog *>(window))
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
}

void dispose(QDialog *dialog)
{
    if (dialog)
        dialog->deleteLater();
}

Opener *overridden = nullptr;

} // namespace

bool DesktopOpener::openUrl(QUrl url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopOpener::openLocalFile(QString path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QCoro::Task<std::optional<QString>> DesktopOpener::chooseSavePath(QString suggestedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QPointer<QFileDialog> dialog = new QFileDialog(dialogParent(), QStringLiteral("Farklı kaydet"),
                                                   QDir(folder).filePath(suggestedName));
    dialog->setObjectName(QStringLiteral("save_as_dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);

    const int result = co_await answerOf(dialog.data());
    const QString path = dialog && result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    dispose(dialog);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<bool> DesktopOpener::confirmRiskyOpen(QString file)
{
    QPointer<QMessageBox> box = new QMessageBox(dialogParent());
    box->setObjectName(QStringLiteral("risky_open_dialog"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Dosya açılsın mı?"));
    box->setTextFormat(Qt::PlainText);
    box->setText(riskyOpenText(file));
    QPushButton *open = box->addButton(QStringLiteral("Yine de aç"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("risky_open_accept"));
    QPushButton *cancel = box->addButton(QStringLiteral("Vazgeç"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("risky_open_cancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    co_await answerOf(box.data());
    const bool accepted = box && box->clickedButton() == open;
    dispose(box);
    co_return accepted;
}

Opener &defaultOpener()
{
    static DesktopOpener desktop;
    return overridden ? *overridden : desktop;
}

void setDefaultOpener(Opener *opener)
{
    overridden = opener;
}

