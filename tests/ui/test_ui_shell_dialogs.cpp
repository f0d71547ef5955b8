// The window's own dialogs behind its services, driven by keys as a user drives them: the system
// file dialog typed into and accepted or cancelled, the composer's question about an empty
// subject, and the time picker.
#include "compose_view_rig.h"
#include "support/real_dialog_services.h"
#include "support/wait.h"

#include "ui/widgets/window_overlay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A themed window with the program's dialogs over it, and files to pick in a folder of its own
// (the file dialog opens in the working folder).
struct DialogRig {
    StateRig rig;
    QWidget window;
    std::unique_ptr<RealDialogServices> services;
    QTemporaryDir dir;
    QString before = QDir::currentPath();

    DialogRig()
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        rig.addAccount(AccountKind::imap, u"ayse@ornek.test"_s);
        rig.start();
        applyTheme(&window, buildTheme(Brightness::light));
        window.resize(1180, 780);
        window.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        window.activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&window)); }();
        services = std::make_unique<RealDialogServices>(&window, *rig.state);
        QDir::setCurrent(dir.path());
    }
    ~DialogRig()
    {
        QDir::setCurrent(before);
        while (WindowOverlay *overlay = WindowOverlay::topOf(&window))
            overlay->done(0);
        deliverQueued();
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // The file dialog of that key, once it shows.
    QFileDialog *fileDialog(const QString &key)
    {
        QFileDialog *dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = window.findChild<QFileDialog *>(key + u"_dialog"_s)) && dialog->isVisible()); }();
        return dialog;
    }
    // Types text into the file dialog's name field and ends with key.
    void answer(QFileDialog *dialog, const QString &text, Qt::Key key)
    {
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, text);
        QTest::keyClick(name, key);
    }
};

} // namespace

class TestUiShellDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileDialogByKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("picked");
        QTest::newRow("one file, Enter") << u"a.txt"_s << int(Qt::Key_Return) << QStringList{u"a.txt"_s};
        QTest::newRow("Esc cancels") << u"a.txt"_s << int(Qt::Key_Escape) << QStringList{};
    }

    // The dialog answers once it closes, with what was typed, and only then goes.
    void fileDialogByKeys()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QStringList, picked);
        DialogRig r;
        r.write(u"a.txt"_s, "A");
        r.write(u"b.txt"_s, "B");
        FileRequest request;
        request.title = u"Dosya ekle"_s;
        request.filters = QStringList{u"Metin (*.txt)"_s};
        auto picking = r.services->pickFiles(nullptr, request);
        QFileDialog *dialog = r.fileDialog(request.key);
        QCOMPARE(dialog->windowTitle(), u"Dosya ekle"_s);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        r.answer(dialog, typed, Qt::Key(key));
        const QStringList files = wait(std::move(picking));
        QStringList names;
        for (const QString &file : files)
            names << QFileInfo(file).fileName();
        names.sort();
        QCOMPARE(names, picked);
        QTRY_VERIFY(!r.window.findChild<QFileDialog *>());
    }

    // The composer's question before a mail without a subject goes: Esc keeps it, the accept
    // button reached by Tab and pressed with Space sends (the countdown starts).
    void emptySubjectQuestionByKeys()
    {
        DialogRig r;
        auto *model = new ComposeViewModel(*r.rig.state, *r.services, ComposeOpening{}, &r.window);
        model->setTo(u"mehmet@ornek.test"_s);
        typeBody(model, u"Merhaba"_s);
        const auto question = [&] {
            QWidget *panel = nullptr;
            [&] { QTRY_VERIFY((panel = r.window.findChild<QWidget *>(u"compose-empty-subject_dialog"_s)) && panel->isVisible()); }();
            return panel;
        };
        auto first = model->send();
        QWidget *panel = question();
        QVERIFY(panel->findChild<QPushButton *>(u"compose-empty-subject_cancel"_s)->hasFocus()); // the safe answer first
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        wait(std::move(first));
        QVERIFY(!model->undoing() && !model->sending());

        auto second = model->send();
        question();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), u"compose-empty-subject_accept"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        wait(std::move(second));
        QVERIFY(model->undoing());
        model->undo();
        QVERIFY(!WindowOverlay::topOf(&r.window));
    }

    // The time picker: a time typed, then Enter (either key) takes it from the time field, as the
    // default button would; Esc leaves it unanswered.
    void timePickerByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QTime>("picked"); // invalid: none
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << QTime(7, 45);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QTime(7, 45);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QTime();
    }
    void timePickerByKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QTime, picked);
        DialogRig r;
        auto picking = r.services->pickTime(nullptr, u"Sessiz saat bitişi"_s, QTime(8, 0));
        QWidget *edit = nullptr;
        QTRY_VERIFY((edit = r.window.findChild<QWidget *>(u"notify-time_edit"_s)) && edit->hasFocus());
        for (Qt::Key typed : {Qt::Key_0, Qt::Key_7, Qt::Key_4, Qt::Key_5})
            QTest::keyClick(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const std::optional<QTime> answer = wait(std::move(picking));
        QCOMPARE(answer.value_or(QTime()), picked);
        QVERIFY(!WindowOverlay::topOf(&r.window));
    }
};

QTEST_MAIN(TestUiShellDialogs)
#include "test_ui_shell_dialogs.moc"
