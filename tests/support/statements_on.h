#pragma once
// Watches of the statements one store connection runs, for tests that show a path runs none of
// a kind there.
#include "store/app_db.h"
#include "store/db.h"

#include <QString>
#include <QStringList>
#include <functional>

// The statements of one connection that `keep` picks, while it lives.
class StatementsOn {
public:
    StatementsOn(AppDb &db, std::function<bool(const QString &sql)> keep) : db_(db)
    {
        db_.db().watchQueries([this, keep = std::move(keep)](const QString &sql) {
            if (keep(sql))
                statements_ << sql;
        });
    }
    ~StatementsOn() { db_.db().watchQueries({}); }
    StatementsOn(const StatementsOn &) = delete;
    StatementsOn &operator=(const StatementsOn &) = delete;
    const QStringList &statements() const { return statements_; }

private:
    AppDb &db_;
    QStringList statements_;
};

// The writes on one connection while it lives: the window's own writes go through the store
// writer, so a path of the window that writes here (INSERT, UPDATE, DELETE, REPLACE) is caught.
class WindowWritesOn : public StatementsOn {
public:
    explicit WindowWritesOn(AppDb &db) : StatementsOn(db, &isWrite) {}

private:
    static bool isWrite(const QString &sql)
    {
        QString head;
        for (const QChar c : sql.trimmed()) {
            if (!c.isLetter())
                break;
            head += c.toUpper();
        }
        return head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") || head == QLatin1String("DELETE") ||
               head == QLatin1String("REPLACE");
    }
};
