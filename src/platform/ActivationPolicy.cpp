/*
 * Holds the policy in one process-wide atomic, readable and settable from any thread, starting as
 * Accessory.
 */
#include "platform/ActivationPolicy.h"

#include <atomic>

namespace {
std::atomic<ActivationPolicy::Policy> policy{ActivationPolicy::Policy::Accessory};
}

ActivationPolicy::Policy ActivationPolicy::current() {
    return policy.load();
}

void ActivationPolicy::set(Policy value) {
    policy.store(value);
}
