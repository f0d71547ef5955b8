#pragma once
#include "core/export.h"
#include "ui/settings/signatures_tab_view_model.h"
#include "ui/view_model.h"

#include <QHash>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SignatureCardWidget;
class WindowServices;

// The signatures section of the settings dialog: the account's signatures as cards with their
// preview, made and edited in the designer. Its widgets are kept across notifications; the cards
// are matched to the signatures by id.
class TOLVI_EXPORT SignaturesTab : public QWidget {
    Q_OBJECT
public:
    // Without link the section's own link dialog asks.
    SignaturesTab(AppState &state, WindowServices &services, QWidget *parent = nullptr, SignatureLinkAsk link = {});
    ~SignaturesTab() override;

    SignaturesTabViewModel &model() { return *model_; }
    // Applies the model's snapshots; the state's notifications call it.
    void refresh();

private:
    void applyHead(const SignaturesHead &head);
    void applyCards(const QList<SignatureCard> &cards);
    void run(QCoro::Task<> task);

    std::unique_ptr<SignaturesTabViewModel> model_;
    Shown<SignaturesHead> head_;
    Shown<QList<SignatureCard>> cards_;
    QWidget *empty_ = nullptr;
    QWidget *body_ = nullptr;
    QComboBox *account_ = nullptr;
    QLabel *note_ = nullptr;
    QLabel *error_ = nullptr;
    QLabel *none_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    QHash<qint64, SignatureCardWidget *> cardWidgets_;
};
static_assert(ViewModel<SignaturesTabViewModel>);
