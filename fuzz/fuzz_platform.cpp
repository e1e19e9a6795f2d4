// The host's services as the application's entry point keeps them, and the translation of the
// readers' messages, without the entry point and the language settings (which bring every
// screen): the code under test never asks for a service, so the registry stays empty, and its
// messages stay in English, as with no translation loaded.

#include "core/i18n.h"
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

QString tr(const QString &text) {
    return text;
}

} // namespace zelto
