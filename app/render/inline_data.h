#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>

namespace html {
class Node;
}

// The long data: values of a mail's attributes (the pictures prepareHtml inlined as data: URLs)
// set aside while the normaliser reads the mail: its text holds a short key in their place, so
// the normaliser's bounds count the mail's text and markup, not the bytes of its pictures, and
// the parse does not carry them.
class TOLVI_EXPORT InlineDataAside {
public:
    // A value shorter than this stays where it is.
    static constexpr qsizetype kMinLength = 256;

    // html with every quoted attribute value ("=", blanks, a quote) that starts with "data:"
    // (any letter case) and holds at least kMinLength characters, none of them a quote, "&", "<"
    // or a carriage return, replaced by a key of its own.
    QString setAside(const QString &html);
    // Puts the values back into every attribute of root and below that holds exactly a key.
    void restore(html::Node &root) const;
    qsizetype count() const { return values_.size(); }

private:
    QString prefix_;
    QStringList values_;
};
