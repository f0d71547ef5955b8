// The one entry point of the web engine's library (ui/web/web_engine_library.h loads it).
#include "ui/web/web_engine_library.h"
#include "webengine/engine_signature_editor.h"
#include "webengine/engine_web_host.h"

extern "C" TOLVI_EXPORT const WebEngineParts *tolviWebEngineParts()
{
    static const WebEngineParts parts{
        [](QThreadPool *pool) -> std::unique_ptr<MailWebHost> { return std::make_unique<EngineWebHost>(pool); },
        [](const QString &initialHtml, WindowServices *services, QWidget *parent) -> SignatureWysiwyg * {
            return new EngineSignatureWysiwyg(initialHtml, services, parent);
        },
    };
    return &parts;
}
