/*
 * Turns a plain text into a document and presents it, at once or by way of the thread pool. Both
 * setText and a style change end in rebuild, which numbers each build; buildOnPool carries that
 * number along and drops its result if a newer build has started. The view's own members are
 * touched only on its thread, while the shared atomic tells pool jobs which build still counts.
 */
#include "ui/mail_view/linkified_text.h"

#include "core/async.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/pool_task.h"

#include <QPointer>
#include <QThread>

LinkifiedText::LinkifiedText(QWidget *parent) : MailTextView(parent)
{
    MailViewStyle style = MailViewStyle::defaults();
    style.lineHeight = 1.5;
    setViewStyle(style);
}

LinkifiedText::~LinkifiedText()
{
    // Builds are numbered from 1 upwards, so -1 matches none of them.
    liveGeneration_->store(-1);
}

void LinkifiedText::setText(const QString &text)
{
    text_ = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rebuild();
}

MailDocumentSetup LinkifiedText::setup() const
{
    MailDocumentSetup out;
    QFont font = viewStyle().font;
    // A font sized in points reports a pixel size of -1.
    if (font.pixelSize() <= 0)
        font.setPixelSize(14);
    out.font = font.toString();
    out.margin = viewStyle().padding;
    out.lineHeight = viewStyle().lineHeight;
    return out;
}

void LinkifiedText::rebuild(bool keepShown)
{
    // Raised for inline builds too, so that a pool build still running for the previous text
    // cannot replace this one later.
    const int generation = ++generation_;
    liveGeneration_->store(generation);
    const QColor link = palette().color(QPalette::Link);
    if (text_.size() <= kInlineLength || !pool_) {
        preparing_ = false;
        const bool large = text_.size() > kInlineLength;
        present(buildPlainMailDocument(text_, setup(), viewStyle().text, link, thread()), large ? Presentation::sliced : Presentation::whole);
        return;
    }
    // The card stays empty (at its padding) while a new text is being built.
    preparing_ = true;
    if (!keepShown)
        adoptDocument(buildPlainMailDocument(QString(), setup(), viewStyle().text, link, thread()));
    fireAndForget(buildOnPool(text_, generation), QStringLiteral("E-posta gösterimi"));
}

// The text is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> LinkifiedText::buildOnPool(QString text, int generation)
{
    const QPointer<LinkifiedText> self(this);
    const MailDocumentSetup built = setup();
    const QColor textColour = viewStyle().text;
    const QColor linkColour = palette().color(QPalette::Link);
    const RenderTicket ticket{liveGeneration_, generation};
    QThread *owner = thread();
    // Shared only to pass through QFuture, which copies its results.
    auto job = onPool<std::shared_ptr<MailDocumentPtr>>(pool_, [text, built, textColour, linkColour, owner, ticket] {
        if (!ticket.wanted())
            return std::shared_ptr<MailDocumentPtr>();
        return std::make_shared<MailDocumentPtr>(buildPlainMailDocument(text, built, textColour, linkColour, owner));
    });
    const std::shared_ptr<MailDocumentPtr> document = co_await std::move(job);
    // The view may have been destroyed during the wait, so self is tested before generation_,
    // which is a member, is read.
    if (!self || generation != generation_ || !document || !*document)
        co_return;
    preparing_ = false;
    present(std::move(*document), Presentation::sliced);
}
