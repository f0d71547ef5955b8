#pragma once
// An upload target that keeps what it is given: the batches, and answers that tests script.
#include "import/server_sink.h"

#include <functional>

class RecordingSink : public ServerSink {
public:
    QSet<QString> ids;
    QList<Json> batches; // each the items of one push
    // The answer to a batch; default: {"ok": true} for each item.
    std::function<QList<Json>(const Json &items)> answer;

    QCoro::Task<QSet<QString>> existingIds() override { co_return ids; }
    QCoro::Task<QList<Json>> push(Json items) override
    {
        batches.append(items);
        if (answer)
            co_return answer(items);
        QList<Json> out;
        for (size_t i = 0; i < items.size(); ++i)
            out.append(Json{{"ok", true}});
        co_return out;
    }
    QList<int> sizes() const
    {
        QList<int> out;
        for (const Json &b : batches)
            out.append(int(b.size()));
        return out;
    }
};
