/*
 * Turns conversation messages into the JSON array a completion request carries, copying role and
 * content as they stand.
 */
#include "ai/chat_message.h"

Json chatMessagesJson(const ChatMessages &messages)
{
    Json list = Json::array();
    for (const ChatMessage &m : messages) {
        Json item = Json::object();
        item["role"] = json::fromQString(m.role);
        item["content"] = json::fromQString(m.content);
        list.push_back(std::move(item));
    }
    return list;
}
