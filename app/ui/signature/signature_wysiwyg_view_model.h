#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The toolbar of the signature editor as the page last reported it.
struct TOLVI_EXPORT WysiwygToolbarSnapshot {
    bool ready = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString align = QStringLiteral("left");
    QString font;                // empty: none reported
    std::optional<double> size;  // points, in half-point steps
    int colour = 0;              // 0xRRGGBB
    QString error;               // why the editor could not start
    bool operator==(const WysiwygToolbarSnapshot &) const = default;
};

// What the editor's page says over the bridge, without widgets: the messages are checked
// (only "html" and "state", each with its keys of their kinds and bounded lengths; anything
// else is dropped), the HTML kept and the toolbar's state read from them.
class TOLVI_EXPORT SignatureWysiwygViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    // The longest HTML a message may carry (UTF-16 units): four large pictures as data URIs
    // and room to spare; the designer's images are far smaller.
    static constexpr qsizetype kMaxHtmlLength = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxTextLength = 512;

    enum class Taken { dropped, html, state };

    Taken take(const QVariantMap &message);

    void setReady(bool ready) { toolbar_.ready = ready; }
    void setError(const QString &error) { toolbar_.error = error; }
    const QString &html() const { return html_; }
    // Whether the page has said its HTML at least once since it loaded.
    bool hasHtml() const { return hasHtml_; }
    WysiwygToolbarSnapshot toolbar() const { return toolbar_; }
    int droppedMessages() const { return dropped_; }

    // The font list: the offered families, the current one after them when it is none of them.
    static QStringList fontChoices(const QString &current);
    // The size list: the offered sizes with the current one among them, ascending.
    static QList<double> sizeChoices(std::optional<double> current);
    static QString sizeLabel(double points);
    // The offered family equal to the reported one but for case, else the reported one (its
    // first entry without quotes).
    static QString fontFromList(const QString &computed);
    // Pixels to points in half-point steps, a half rounded away from zero.
    static double pointsFromPixels(double px);

    static const QStringList &fonts();
    static const QList<double> &sizes();
    struct Colour {
        int value;
        QString name;
    };
    static const QList<Colour> &colours();

private:
    QString html_;
    bool hasHtml_ = false;
    WysiwygToolbarSnapshot toolbar_;
    int dropped_ = 0;
};
