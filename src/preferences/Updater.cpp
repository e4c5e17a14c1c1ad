#include "preferences/Updater.h"

Updater& Updater::shared() {
    static Updater* instance = new Updater;
    return *instance;
}
