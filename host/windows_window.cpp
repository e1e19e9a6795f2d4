/*
 * On Windows, points stdout and stderr at the parent's console and keeps a window's title bar dark
 * or light by the user's registry setting. The theme goes from the registry through titleBarTheme
 * to a DWM attribute, once when a window is handed in and again at each colorization message for
 * it. Other platforms get empty bodies.
 */
#include "windows_window.h"

#include "title_bar_theme.h"

#include <QWindow>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <dwmapi.h>
#include <io.h>
#include <windows.h>
#endif

namespace zelto::host {

#ifdef Q_OS_WIN
namespace {

std::optional<std::uint32_t> appsUseLightTheme() {
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // A missing value and one that is no number both give nullopt, so that neither is mistaken for
    // a stored 0, which means dark.
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
}

void applyTheme(HWND hwnd) {
    const TitleBarTheme theme = titleBarTheme(appsUseLightTheme());
    if (theme == TitleBarTheme::Unchanged)
        return;
    const BOOL dark = theme == TitleBarTheme::Dark ? TRUE : FALSE;
    constexpr DWORD kImmersiveDarkMode = 20;
    DwmSetWindowAttribute(hwnd, kImmersiveDarkMode, &dark, sizeof(dark));
}

class ColorizationFilter final : public QAbstractNativeEventFilter {
public:
    explicit ColorizationFilter(HWND hwnd) : m_hwnd(hwnd) {}
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd == m_hwnd && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
            applyTheme(m_hwnd);
        // False lets Qt go on handling the message; the filter only watches.
        return false;
    }

private:
    HWND m_hwnd;
};

} // namespace

void attachParentConsole() {
    // Without a parent console, a new one is opened only under a debugger.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
        FILE *stream = nullptr;
        if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
            _dup2(_fileno(stdout), 1);
        if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
            _dup2(_fileno(stdout), 2);
    }
}

void followSystemTitleBarTheme(QWindow *window) {
    // winId() creates the native window if there is none yet.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    applyTheme(hwnd);
    QCoreApplication::instance()->installNativeEventFilter(new ColorizationFilter(hwnd));
}

#else

void attachParentConsole() {}

void followSystemTitleBarTheme(QWindow *) {}

#endif

} // namespace zelto::host
