/*
 * Answers questions about parsed IMAP data: a part's file name, the parts in order, and whether a
 * flag or attribute is present. Both places a file name can stand go through one decoder that
 * prefers the extended parameter forms to the plain one. Nothing here changes the data it reads.
 */
#include "net/imap/imap_types.h"

#include "net/imap/encoded_words.h"

#include <QMap>

namespace imap {

namespace {

QString findParam(const Params &params, const QString &name)
{
    for (const auto &[key, value] : params)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// The value of a parameter, following RFC 2231 (name*, name*0, name*1*, …) before the plain form.
QString extendedParam(const Params &params, const QString &name)
{
    const QString lower = name.toLower();
    QString single;
    bool haveSingle = false;
    // Sorted by index, so the pieces join in number order however the server sent them.
    QMap<int, std::pair<QString, bool>> segments; // index → value, percent-encoded
    for (const auto &[rawKey, value] : params) {
        const QString key = rawKey.toLower();
        if (key == lower + u'*') {
            single = value;
            haveSingle = true;
            continue;
        }
        if (!key.startsWith(lower + u'*'))
            continue;
        QString rest = key.mid(lower.size() + 1);
        bool encoded = false;
        if (rest.endsWith(u'*')) {
            encoded = true;
            rest.chop(1);
        }
        bool ok = false;
        const int index = rest.toInt(&ok);
        // The first segment of an index wins; a suffix that is no number from 0 to 999 is passed
        // over.
        if (ok && index >= 0 && index < 1000 && !segments.contains(index))
            segments.insert(index, {value, encoded});
    }
    // A whole name* value beats the segments, which count only when number 0 is there. With
    // filename*0*=UTF-8''a%20 and filename*1=b.txt, the charset is "UTF-8" and the bytes "a " and
    // "b.txt" join to "a b.txt".
    if (haveSingle || segments.contains(0)) {
        const bool firstEncoded = haveSingle || segments.value(0).second;
        QString first = haveSingle ? single : segments.value(0).first;
        QString charset;
        if (firstEncoded) {
            // charset'language'text
            const qsizetype a = first.indexOf(u'\'');
            const qsizetype b = a < 0 ? -1 : first.indexOf(u'\'', a + 1);
            if (b >= 0) {
                charset = first.left(a);
                first = first.mid(b + 1);
            }
        }
        // Pieces are joined as bytes and decoded once at the end, since a multi-byte character may
        // be split between two segments.
        QByteArray bytes = firstEncoded ? percentDecode(first.toUtf8()) : first.toUtf8();
        if (!haveSingle) {
            for (auto it = segments.begin(); it != segments.end(); ++it) {
                if (it.key() == 0)
                    continue;
                bytes += it->second ? percentDecode(it->first.toUtf8()) : it->first.toUtf8();
            }
        }
        return decodeCharset(bytes, charset.toLatin1());
    }
    return decodeHeaderText(findParam(params, name).toUtf8());
}

} // namespace

QString BodyPart::filename() const
{
    QString name = extendedParam(dispositionParams, QStringLiteral("filename"));
    if (name.isEmpty())
        name = extendedParam(params, QStringLiteral("name"));
    return name;
}

QList<const BodyPart *> BodyPart::walk() const
{
    QList<const BodyPart *> out;
    // Children are pushed last to first, so the first is popped next: a root with A (holding B)
    // and C gives root, A, B, C. The pointers lead into this tree and hold only while it is
    // neither changed nor destroyed.
    std::vector<const BodyPart *> stack{this};
    while (!stack.empty()) {
        const BodyPart *part = stack.back();
        stack.pop_back();
        out.append(part);
        for (auto it = part->children.rbegin(); it != part->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return out;
}

bool Message::hasFlag(const QString &flag) const
{
    // Also false when the response brought no flags, so false alone does not prove the flag unset.
    return flags && flags->contains(flag, Qt::CaseInsensitive);
}

bool Mailbox::hasAttribute(const QString &attribute) const
{
    return attributes.contains(attribute, Qt::CaseInsensitive);
}

} // namespace imap
