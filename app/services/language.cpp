/*
 * Switches AppState only after the store's coroutine has finished without throwing.
 */
#include "services/language.h"

#include "core/app_state.h"
#include "services/store.h"

namespace zelto {

QCoro::Task<> setLang(QString code) {
    co_await Store::setLang(code);
    AppState::instance()->setLang(code);
}

} // namespace zelto
