// The host's services as the application's entry point keeps them, without the entry point
// itself (which brings every screen): the code under test never asks for a service, so the
// registry stays empty.

#include "main.h"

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

void setPlatform(const Platform &services) {
    platformSlot() = services;
}

} // namespace zelto
