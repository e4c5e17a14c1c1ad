#include "core/Reporter.h"

#include <QCoreApplication>

Reporter& Reporter::shared() {
    static auto* instance = [] {
        auto* reporter = new Reporter;
        // First used from a worker, it still belongs with the main thread's objects.
        if (auto* app = QCoreApplication::instance()) reporter->moveToThread(app->thread());
        return reporter;
    }();
    return *instance;
}
