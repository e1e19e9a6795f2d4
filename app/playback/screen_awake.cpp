/*
 * Turns one on/off wish into a platform request that keeps the display lit. setHeld() is the
 * single entry point: it drops repeated values, then calls the inhibit() or uninhibit() compiled
 * for the platform. On Windows both take effect at once; over D-Bus the grant arrives later as a
 * cookie, which the release has to send back. Builds with neither only track the flag.
 */
#include "playback/screen_awake.h"

#include <QCoreApplication>
#include <QPointer>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif QT_CONFIG(dbus)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace zelto {

namespace {
QString &serviceSlot() {
    static QString name = QStringLiteral("org.freedesktop.ScreenSaver");
    return name;
}
} // namespace

QString ScreenAwake::serviceName() {
    return serviceSlot();
}

// Call it while nothing is held: uninhibit() sends the cookie to whichever name is set at that
// moment.
void ScreenAwake::setServiceName(const QString &name) {
    serviceSlot() = name;
}

ScreenAwake::ScreenAwake(QObject *parent) : QObject(parent) {}

ScreenAwake::~ScreenAwake() {
    setHeld(false);
}

void ScreenAwake::setHeld(bool held) {
    if (held == m_held)
        return;
    m_held = held;
    // Numbers each change so a late reply can be matched to its request: hold, release, hold gives
    // 1, 2, 3, and the reply to request 1 is turned away although m_held is true again.
    ++m_generation;
    if (held)
        inhibit();
    else
        uninhibit();
}

#if defined(Q_OS_WIN)

void ScreenAwake::inhibit() {
    // ES_CONTINUOUS makes the flags last until the next such call from this same thread.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
}

void ScreenAwake::uninhibit() {
    // On its own, ES_CONTINUOUS clears the display and system flags set earlier.
    SetThreadExecutionState(ES_CONTINUOUS);
}

#elif QT_CONFIG(dbus)

void ScreenAwake::inhibit() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    const QString app = QCoreApplication::applicationName().isEmpty()
                            ? QStringLiteral("zeltoplayer")
                            : QCoreApplication::applicationName();
    call << app << QStringLiteral("Playing video");
    // Never waited on: a missing or slow service must not hold up the picture.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, generation, bus, service = serviceName()] {
                watcher->deleteLater();
                QDBusPendingReply<uint> reply = *watcher;
                // m_cookie stays 0 after a refusal, so the later release sends nothing.
                if (reply.isError())
                    return;
                const uint cookie = reply.value();
                if (generation == m_generation && m_held) {
                    m_cookie = cookie;
                    return;
                }
                // Released while the request was on its way: hand the cookie straight back.
                QDBusMessage undo = QDBusMessage::createMethodCall(
                    service, QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
                undo << cookie;
                QDBusConnection(bus).asyncCall(undo);
            });
}

void ScreenAwake::uninhibit() {
    // Also the case while the reply is still on its way; the finished handler then returns the
    // cookie.
    if (m_cookie == 0)
        return;
    const uint cookie = std::exchange(m_cookie, 0u);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
    call << cookie;
    bus.asyncCall(call);
}

#else

void ScreenAwake::inhibit() {}
void ScreenAwake::uninhibit() {}

#endif

} // namespace zelto
