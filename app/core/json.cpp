/*
 * Wraps the JSON library so that unfit input turns into values instead of exceptions: parse gives
 * nothing, dumpUtf8 replaces broken bytes, and the readers give a fallback, false or no number.
 * parse and toText measure the nesting first with nestsTooDeep, which keeps its own stack on the
 * heap.
 */
#include "core/json.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace json {

namespace {

// Whether arrays and objects nest deeper than kMaxDepth in value, found without recursion.
bool nestsTooDeep(const Json &value)
{
    // The outermost container counts as level 1, so 256 nested arrays pass and 257 do not.
    std::vector<std::pair<const Json *, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied, not bound by reference, because pop_back destroys the element.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth > kMaxDepth)
            return true;
        for (const Json &child : *node)
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
    }
    return false;
}

} // namespace

std::optional<Json> parse(const QByteArray &utf8)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    // The parser and the destructor keep their levels on the heap; what would recurse is every
    // later copy, comparison and dump of the value, so a document past the depth is refused.
    if (value.is_discarded() || (value.is_structured() && nestsTooDeep(value)))
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QString &text)
{
    return parse(text.toUtf8());
}

QByteArray dumpUtf8(const Json &value)
{
    // -1 writes everything on one line, false leaves non-ASCII characters unescaped, and the
    // replace handler prevents the exception that invalid UTF-8 would otherwise raise.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dump(const Json &value)
{
    return QString::fromUtf8(dumpUtf8(value));
}

Json fromQString(const QString &text)
{
    return Json(text.toStdString());
}


QString toText(const Json &value, const QString &fallback)
{
    if (value.is_null() || value.is_discarded())
        return fallback;
    // Has to come before the dump at the end, which recurses once per level.
    if (value.is_structured() && nestsTooDeep(value))
        return fallback;
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Whole numbers below 1e15 print as integers, so 3.0 gives "3". The rest get 17
        // significant digits, enough to read the same double back; 0.1 gives
        // "0.10000000000000001".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return dump(value);
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    return toText(*it, fallback);
}

std::optional<qint64> toInt64(const Json &value)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Tested first because is_number_integer also holds for unsigned values; 2^63 read as signed
    // would turn negative instead of being clamped.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(kMax) ? kMax : qint64(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // -2.7 becomes -2. Infinities pass through trunc and are clamped below, while NaN, which
        // compares false with both limits, needs its own test.
        const double d = std::trunc(value.get<double>());
        if (std::isnan(d))
            return 0;
        // 2^63 is exactly representable; anything at or above it is out of range.
        if (d >= 9223372036854775808.0)
            return kMax;
        if (d <= -9223372036854775808.0)
            return kMin;
        return qint64(d);
    }
    return std::nullopt;
}

bool isTrue(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    auto it = object.find(key);
    // The text "true" and the number 1 do not count.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace json
