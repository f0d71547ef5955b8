#pragma once
#include "core/export.h"

#include <QString>
#include <memory>

class MailWebHost;
class QThreadPool;
class QWidget;
class SignatureWysiwyg;
class WindowServices;

// What the web engine's library (app/webengine, built as libtolvi_web_engine beside
// libtolvi_app) makes: the window's host of mail bodies and the signature's visual editor. The
// program links neither the library nor the engine: loading the engine's libraries at every
// start took about 100 ms of a core before the first rows, for a part of the screen that waits
// for the engine's warm-up anyway.
struct WebEngineParts {
    std::unique_ptr<MailWebHost> (*makeHost)(QThreadPool *pool);
    SignatureWysiwyg *(*makeSignatureEditor)(const QString &initialHtml, WindowServices *services, QWidget *parent);
};

// The name of the library's one entry point: `const WebEngineParts *tolviWebEngineParts()`.
inline constexpr char kWebEngineEntry[] = "tolviWebEngineParts";

// The library's parts, loaded on the first call (any thread; a call meanwhile waits for the
// load): beside libtolvi_app, else beside the executable. None when it cannot be loaded (said
// once on the debug output): the readers then show the plain text, as where the engine
// cannot run.
TOLVI_EXPORT const WebEngineParts *webEngineParts();
