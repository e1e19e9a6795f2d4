// The translation of the readers' messages without the language settings (which bring the
// application state and its translation tables): the messages stay in English, as with no
// translation loaded.

#include "core/i18n.h"

namespace zelto {

QString tr(const QString &text) {
    return text;
}

} // namespace zelto
