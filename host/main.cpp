#include "main.h"
#include "desktop_services.h"
#include "single_instance.h"
#include "window_state.h"
#include "windows_window.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>

int main(int argc, char *argv[]) {
    zelto::host::attachParentConsole();
    QGuiApplication::setApplicationName(QStringLiteral("zeltoplayer"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZELTO_VERSION));
    // The video output draws through OpenGL, so the scene graph must use it too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    // The desktop entry names the program to the desktop; its icon is the window's.
    QGuiApplication::setDesktopFileName(QStringLiteral("zeltoplayer"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("zeltoplayer"), QIcon(QStringLiteral(":/Zelto/assets/logo.png"))));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // A second start brings the running player's window to the front and ends.
    zelto::host::SingleInstance instance(zelto::host::SingleInstance::defaultFolder());
    if (instance.start() == zelto::host::SingleInstance::Role::Forwarded)
        return 0;

    zelto::host::DesktopPlatform desktop;
    const zelto::Platform platform = desktop.services(QStringLiteral(ZELTO_VERSION));

    int code = 0;
    {
        QQuickView view;
        view.setTitle(QStringLiteral("zeltoplayer"));
        // Painted in the theme's background from the first frame, so the window never flashes
        // white while the interface loads.
        view.setColor(QColor(0x0B, 0x12, 0x20));
        const zelto::host::WindowState placement(zelto::host::WindowState::defaultFilePath());
        view.setMinimumSize(zelto::kMinimumWindowSize);
        placement.restore(&view, QRect(10, 10, 1280, 720));
        placement.follow(&view);
        QObject::connect(&instance, &zelto::host::SingleInstance::activationRequested, &view,
                         [&view] {
                             if (view.windowStates().testFlag(Qt::WindowMinimized))
                                 view.setWindowStates(view.windowStates() & ~Qt::WindowMinimized);
                             view.raise();
                             view.requestActivate();
                         });

        QStringList arguments = QGuiApplication::arguments();
        if (!arguments.isEmpty())
            arguments.removeFirst();

        QCoro::connect(zelto::appMain(view, platform, arguments), &view, [&view](bool ok) {
            if (!ok) {
                QCoreApplication::exit(1);
                return;
            }
            zelto::host::followSystemTitleBarTheme(&view);
            if (view.windowStates().testFlag(Qt::WindowMaximized))
                view.showMaximized();
            else
                view.show();
        });
        code = QGuiApplication::exec();
    }
    // The window and every page in it are gone; what they left running ends before the process.
    return zelto::appFinish(code);
}
