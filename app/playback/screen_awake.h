#pragma once

#include <QObject>
#include <QString>

namespace zelto {

// Keeps the display from blanking while it is held: on Linux through the desktop's
// screensaver service on the session bus, on Windows through the thread's execution state.
// Each instance holds at most one request; destroying it lets go.
class ScreenAwake : public QObject {
    Q_OBJECT
public:
    explicit ScreenAwake(QObject *parent = nullptr);
    ~ScreenAwake() override;

    void setHeld(bool held);
    bool isHeld() const { return m_held; }

    // The bus service asked; tests point it at a stand-in.
    static QString serviceName();
    static void setServiceName(const QString &name);

private:
    void inhibit();
    void uninhibit();

    bool m_held = false;
    // The cookie of the granted request; 0 while none is granted.
    uint m_cookie = 0;
    // Requests are answered asynchronously, so a release can overtake its own request.
    quint64 m_generation = 0;
};

} // namespace zelto
