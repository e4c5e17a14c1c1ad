/*
 * Loads the recognition module with dlopen and hands out its function table. api walks the
 * candidate paths once per process, and open accepts the first module whose entry function returns
 * a table of the expected version. The outcome, a table or null, stays in loaded for later calls.
 */
#include "platform/VisionModule.h"

#include "platform/Dispatch.h"
#include "platform/vision/VisionApi.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>

#include <mutex>

namespace {

// The table of the module at path, or null with why it did not load.
const vision::Api* open(const QString& path, QString& why) {
    // RTLD_NOW makes a module with unresolved functions fail here, where the next path can be
    // tried, and not at a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
    // loaded later.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        why = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    using Entry = const vision::Api* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, glimraVisionEntry));
    const vision::Api* table = entry ? entry() : nullptr;
    // The handle stays open on success, because the table and its functions live in the module.
    if (table && table->version == vision::apiVersion) return table;
    // The reason is taken before dlclose, which may replace the text of dlerror. A version of 0 in
    // it can mean that the entry function returned null.
    why = entry ? QStringLiteral("version %1 where %2 was expected")
                      .arg(table ? table->version : 0)
                      .arg(vision::apiVersion)
                : QString::fromLocal8Bit(dlerror());
    dlclose(handle);
    return nullptr;
}

// Where the module may be, in the order tried.
QStringList candidates() {
    QStringList out;
    const QString named = qEnvironmentVariable("GLIMRA_VISION_MODULE");
    // With no path named, the list is empty and api gives null.
    if (qEnvironmentVariableIntValue("GLIMRA_VISION_MODULE_ONLY") == 1)
        return named.isEmpty() ? out : QStringList{named};
    // The executable's own folder, read from the kernel: this may run before QCoreApplication exists.
    const QDir here = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir();
    const QString name = VisionModule::fileName;
    out << here.filePath(name) << QDir::cleanPath(here.filePath("../" + name));
    if (!named.isEmpty()) out << named;
    out << QStringLiteral(GLIMRA_VISION_BUILD_PATH);
    // Keeps the first of equal paths, so the order holds and a failing file is not tried and
    // reported twice.
    out.removeDuplicates();
    return out;
}

const vision::Api* loaded = nullptr;

} // namespace

const vision::Api* VisionModule::api() {
    static std::once_flag once;
    // A failure is final too: call_once does not run again, so a module installed later is found
    // only after a restart.
    std::call_once(once, [] {
        QStringList tried;
        for (const QString& path : candidates()) {
            QString why;
            loaded = open(path, why);
            if (loaded) return;
            tried << (why.startsWith(path) ? why : path + ": " + why); // dlerror names the file itself
        }
        qWarning().noquote()
            << "Text recognition, QR codes, scrolling alignment and background removal are off:" << fileName
            << "did not load (" + tried.join("; ") + ")";
    });
    return loaded;
}

void VisionModule::preload() {
    // The result is dropped, as the call only has to fill loaded; a call of api meanwhile waits
    // for this one to finish.
    Dispatch::background([] { api(); }, Dispatch::Priority::UserInitiated);
}
