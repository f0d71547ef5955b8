#pragma once
#include "core/export.h"
#include "ui/mail_view/mail_text_view.h"

#include <QString>
#include <atomic>
#include <memory>
#include <qcoro/qcorotask.h>

class QThreadPool;

// A plain-text body with its web and mail addresses as links (render/text_links.h). The text is
// never read as markup; runs too long to lay out get break opportunities in the view only
// (render/layout_bounds.h), so text() and what is copied stay as the mail wrote them. A text
// above kInlineLength is built into its document on the pool (the card is empty meanwhile) and
// laid out in slices; a short one is shown at once.
class TOLVI_EXPORT LinkifiedText : public MailTextView {
    Q_OBJECT

public:
    static constexpr qsizetype kInlineLength = 20'000;

    explicit LinkifiedText(QWidget *parent = nullptr);
    ~LinkifiedText() override;

    // Where a large text's document is built; the pool outlives the view. Without one it is
    // built on this thread (and still laid out in slices).
    void setPool(QThreadPool *pool) { pool_ = pool; }
    void setText(const QString &text);
    const QString &text() const { return text_; }
    bool isPreparing() const { return preparing_; }

protected:
    // The same text in the new style; a large one stays shown until its new document is ready.
    void viewStyleChanged() override { rebuild(true); }

private:
    void rebuild(bool keepShown = false);
    QCoro::Task<> buildOnPool(QString text, int generation);
    MailDocumentSetup setup() const;

    QString text_;
    QThreadPool *pool_ = nullptr;
    bool preparing_ = false;
    int generation_ = 0;
    // generation_ as the pool's jobs read it; -1 once the view is gone.
    std::shared_ptr<std::atomic<int>> liveGeneration_ = std::make_shared<std::atomic<int>>(0);
};
