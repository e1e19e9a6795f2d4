/*
 * Holds the one object that carries the interface language and the restart counter, and signals a
 * language change only after the translation table has been switched.
 */
#include "core/app_state.h"

#include "core/i18n.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace zelto {

AppState::AppState(QObject *parent) : QObject(parent) {}

AppState *AppState::instance() {
    static AppState *state = new AppState(qApp);
    return state;
}

AppState *AppState::create(QQmlEngine *, QJSEngine *) {
    AppState *state = instance();
    // The singleton outlives every engine; QML must not take ownership of it.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

void AppState::setLang(const QString &code) {
    // The initial "en" also returns here, without applying a table, so start-up calls
    // Translations::apply itself.
    if (code == m_lang)
        return;
    m_lang = code;
    Translations::apply(code);
    Q_EMIT langChanged();
}

void AppState::raiseRestart() {
    ++m_restart;
    Q_EMIT restartChanged();
}

} // namespace zelto
