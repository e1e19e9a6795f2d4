/*
 * Keeps one process-wide set of host services, its pointers null until set.
 */
#include "platform/platform.h"

namespace zelto {

namespace {
Platform &platformSlot() {
    static Platform p;
    return p;
}
} // namespace

const Platform &platform() {
    return platformSlot();
}

// Assigns in place, so references from `platform()` see the change.
void setPlatform(const Platform &services) {
    platformSlot() = services;
}

} // namespace zelto
