#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure of the application: it carries a ready Turkish message that
// screens show unchanged behind an operation prefix.
class TOLVI_EXPORT Failure : public std::exception {
public:
    explicit Failure(QString message);
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The text of any failure: the Turkish message of ours, the platform's own text otherwise.
TOLVI_EXPORT QString failureText(const std::exception &e);
