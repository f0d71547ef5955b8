#include "ui/web/web_engine_library.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace {

// What the engine's library asked of the application when programs linked it: contexts shared
// between windows, set before any application object is made (Qt WebEngine draws with the
// shared context the application makes then; loaded after an application without it, its
// first view crashed). Set as the library used to set it, when this library is loaded.
void shareContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareContexts)

const WebEngineParts *load()
{
    if (QCoreApplication::instance() && !QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        qWarning() << "Web bileşeni yüklenmedi: uygulama paylaşılan çizim bağlamı olmadan başladı";
        return nullptr;
    }
    QStringList dirs;
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void *>(&webEngineParts), &self) && self.dli_fname)
        dirs << QFileInfo(QString::fromLocal8Bit(self.dli_fname)).canonicalPath();
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath();
    QString failures;
    for (const QString &dir : std::as_const(dirs)) {
        const QString path = QDir(dir).filePath(QStringLiteral(TOLVI_WEB_ENGINE_FILE));
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        // Its symbols stay its own; the library stays loaded for the process's life.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        using Entry = const WebEngineParts *(*)();
        if (auto entry = reinterpret_cast<Entry>(library.resolve(kWebEngineEntry)))
            return entry();
        failures += library.errorString() + QLatin1Char(' ');
    }
    qWarning().noquote() << "Web bileşeni yüklenemedi, biçimli postalar düz metin gösterilecek:"
                         << (failures.isEmpty() ? QStringLiteral(TOLVI_WEB_ENGINE_FILE) + QStringLiteral(" bulunamadı") : failures.trimmed());
    return nullptr;
}

} // namespace

const WebEngineParts *webEngineParts()
{
    static const WebEngineParts *const parts = load();
    return parts;
}
