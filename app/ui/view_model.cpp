/*
 * Filters state notifications by aspect and runs a binder's regions in the order they were
 * registered, at once or queued.
 */
#include "ui/view_model.h"

#include "state/app_state.h"

QMetaObject::Connection listenTo(AppState &state, StateAspects aspects, QObject *context, std::function<void(StateAspects)> onChange)
{
    return QObject::connect(&state, &AppState::changed, context, [aspects, onChange = std::move(onChange)](StateAspects changed) {
        if (changed & aspects)
            onChange(changed);
    });
}

void ViewBinder::follow() const
{
    for (const std::function<void()> &region : regions_)
        region();
}

void ViewBinder::followOn(QObject *widget, Qt::ConnectionType type)
{
    // With widget as the context, Qt drops the queued call if the widget is destroyed first.
    if (type == Qt::QueuedConnection)
        QMetaObject::invokeMethod(widget, [this] { follow(); }, Qt::QueuedConnection);
    else
        follow();
}
