#include "screens/login_screen.h"

namespace zelto {

LoginScreen::LoginScreen(bool canCancel, QObject *parent)
    : QObject(parent), m_canCancel(canCancel) {}

void LoginScreen::setCanCancel(bool canCancel) {
    if (m_canCancel == canCancel)
        return;
    m_canCancel = canCancel;
    Q_EMIT canCancelChanged();
}

void LoginScreen::cancel() {
    if (m_canCancel)
        Q_EMIT cancelled();
}

} // namespace zelto
