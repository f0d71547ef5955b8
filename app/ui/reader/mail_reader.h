#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "ui/reader/reader_view_model.h"
#include "ui/view_model.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AppState;
class BusySpinner;
class FlowLayout;
class InsightCard;
class LatestRead;
class LinkifiedText;
class MailHtmlEngine;
class MailWebView;
class QLabel;
class QTimer;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ReaderToolbar;
class SenderBlockView;
class ThreadSection;
class TranslationBar;
class WindowCommands;
class WindowServices;

// The reader of one open mail: the toolbar over a scrolling column with the subject, the sender
// block, the translation bar, the insight card, the conversation, the attachments, the body
// switch and the body. While the same mail stays open it keeps what the user chose for it
// (formatted or plain, remote images, the loaded inline images); another mail starts afresh
// (showAnother). Every action goes through AppState or the window's services.
class TOLVI_EXPORT MailReader : public QWidget {
    Q_OBJECT
public:
    // commands: the window's; the toolbar runs them.
    MailReader(AppState &state, WindowServices &services, WindowCommands &commands, MailHtmlEngine &engine, MailItem mail,
               QWidget *parent = nullptr);
    ~MailReader() override;

    qint64 mailId() const { return model_.mail().id; }
    // A newer copy of the same mail.
    void setMail(MailItem mail);
    // Shows what changed; the body only when what it shows changed. The first call comes once
    // the reader has its place, so that the body is fitted to its width.
    void redraw();
    // Reads the conversation and whether the sender is a contact again, on the store's
    // reader; the sender block and the conversation follow when the answer arrives.
    void lookUp();
    // Another mail opened: the reader shows it as a new reader would (its memory fresh, the
    // conversation read anew, the column at its top); it keeps its widgets, and the body gets
    // a web view of its own (the engine view handed on).
    void showAnother(MailItem mail);
    // Its arrived() follows each answer shown (for tests).
    LatestRead &conversationRead() const { return *conversationRead_; }

    ReaderViewModel &viewModel() { return model_; }
    ReaderToolbar *toolbar() const { return toolbar_; }
    ThreadSection *threadSection() const { return thread_; }
    MailWebView *htmlView() const { return htmlView_; }
    // The engine could not show the formatted body: the plain text shows with a note.
    bool engineFailed() const { return engineFailed_; }
    LinkifiedText *textView() const { return textView_; }
    QScrollArea *scrollArea() const { return scroll_; }
    int blocked() const { return blocked_; }
    // The column's texts in their order, as copied by "Tümünü metin olarak kopyala": from the
    // view model, as the column shows them now.
    QString contentText() const;
    // How often the body view was given a body (for tests of needless redraws).
    int bodyShows() const { return bodyShows_; }

    // The actions behind the controls.
    // text: the anchor's visible text; when it names another site than url, the user is asked.
    QCoro::Task<> openLink(QString url, QString text = {});
    QCoro::Task<> openAttachment(AttachmentInfo info);
    QCoro::Task<> saveAttachment(AttachmentInfo info);
    QCoro::Task<> openInBrowser();

Q_SIGNALS:
    // The body's first screen is shown (an HTML body laid out, a text set).
    void bodyShown();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // This reader while it shows the same mail: what a step for a mail does after a wait
    // (an answer, a notice) is left undone once the reader shows another mail or is gone.
    class Visit {
    public:
        explicit Visit(MailReader *reader);
        bool live() const;

    private:
        QPointer<MailReader> reader_;
        int visit_;
    };

    struct BodyKey {
        BodyChoice::Kind kind = BodyChoice::Kind::loading;
        QString content;
        int inlineCount = 0;
        bool allowRemote = false;
        int widthClass = 0;
        bool operator==(const BodyKey &) const = default;
    };

    // The body's web view, made and connected; placed by the caller.
    MailWebView *makeBodyView();
    void followLink(const QString &href, const QString &text);
    // The window's connection's page cache given back step by step, then the C heap's free pages.
    QCoro::Task<> releaseMemory();
    void buildSender();
    void updateConversation();
    void updateChips();
    void updateSwitchRow();
    void updateBody();
    // A new body generation, told to the pool's jobs too (liveGeneration_).
    int nextGeneration();
    void showPrepared(PreparedHtml prepared, int generation);
    QCoro::Task<> showNormalized(QString prepared, InlineImages images, bool allowRemote, int width, int generation);
    // The top of a large body (html_preview), prepared and normalised on its own and shown
    // until the whole is ready.
    QCoro::Task<> showTop(QString html, InlineImages images, bool allowRemote, int width, int generation);
    // Starts the whole's work that waits for the top (wholeAfterTop_), if any.
    void startWhole();
    QCoro::Task<> showBodyPage(QString normalized, InlineImages images, bool allowRemote, int generation);
    void fallBackToText();
    QCoro::Task<> prepareOnPool(QString html, InlineImages images, bool allowRemote, int generation);
    QCoro::Task<> loadInline(QList<AttachmentInfo> infos);
    // The bytes, or none when the download failed (AppState reported it).
    QCoro::Task<std::optional<QByteArray>> fetchAttachment(AttachmentInfo info);
    // Writes the file and opens it; ownPage: the page built by this program, opened without the
    // question a risky file gets.
    QCoro::Task<> openWritten(QString name, QByteArray bytes, bool report, bool ownPage = false);
    void runTask(QCoro::Task<> task, const QString &context);
    int innerWidth() const;

    AppState &state_;
    WindowServices &services_;
    MailHtmlEngine &engine_;
    ReaderViewModel model_;
    LatestRead *conversationRead_;

    ReaderToolbar *toolbar_;
    QScrollArea *scroll_;
    QVBoxLayout *column_;
    QLabel *subject_;
    SenderBlockView *sender_;
    TranslationBar *translationBar_;
    InsightCard *insight_;
    ThreadSection *thread_;
    QWidget *chips_;
    FlowLayout *chipsLayout_;
    QString shownChips_; // the chips shown, encoded
    QLabel *attachmentsNote_;
    QLabel *attachmentsLoading_;
    QWidget *switchRow_;
    QToolButton *formatted_;
    QToolButton *plain_;
    QToolButton *remote_;
    BusySpinner *spinner_;
    MailWebView *htmlView_;
    QLabel *engineNote_;
    LinkifiedText *textView_;
    // Started when a long body is in the page: once the pane was idle that long, the window's
    // connection gives back its page cache and the C heap its free pages.
    QTimer *memoryRelease_;

    BodyKey shownBody_;
    bool bodyKnown_ = false;
    int blocked_ = 0;
    int generation_ = 0;
    // generation_ for the pool's jobs: a job of a body no longer wanted does not start.
    std::shared_ptr<std::atomic<int>> liveGeneration_ = std::make_shared<std::atomic<int>>(0);
    int visit_ = 0; // the mails shown so far (Visit)
    int bodyShows_ = 0;
    int shownWidthClass_ = 0;
    bool engineFailed_ = false;
    bool wholeShown_ = false; // the whole body went to the view, not only its top
    bool releaseOnShown_ = false; // a long body given to the view: memoryRelease_ starts once it shows
    // A long body's whole is prepared and normalised once its top's first screen is shown (or
    // at once when it has no top): started beside the top, it took the cores the top's
    // normalisation and the renderer's first layout wait for, and its page could reach the
    // renderer before the top's answer, which then never counted.
    std::function<void()> wholeAfterTop_;
};
static_assert(ViewModel<ReaderViewModel>);
