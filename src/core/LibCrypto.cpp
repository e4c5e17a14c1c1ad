/*
 * Loads libcrypto on the first get() and fills one pointer for each name in the header's list,
 * which is the only place to add a function. A single unresolved name makes the whole result null.
 */
#include "core/LibCrypto.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace {

const LibCrypto* load() {
    void* handle = dlopen(GLIMRA_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning("Encryption and signature checks are unavailable: %s", dlerror());
        return nullptr;
    }
    // Kept for the life of the process: its functions may be called from any thread.
    static LibCrypto api;
    bool complete = true;
#define GLIMRA_LIBCRYPTO_RESOLVE(name)                                                                       \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));                                   \
    complete = complete && api.name;
    GLIMRA_LIBCRYPTO_FUNCTIONS(GLIMRA_LIBCRYPTO_RESOLVE)
#undef GLIMRA_LIBCRYPTO_RESOLVE
    if (!complete) {
        qWarning("Encryption and signature checks are unavailable: %s lacks a function",
                 GLIMRA_LIBCRYPTO_SONAME);
        return nullptr;
    }
    return &api;
}

} // namespace

const LibCrypto* LibCrypto::get() {
    // Initialised once even when threads race here; a failure is kept too, so loading isn't tried
    // again.
    static const LibCrypto* const api = load();
    return api;
}
