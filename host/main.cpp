#include "main.h"
#include "desktop_services.h"
#include "windows_window.h"

#include <QGuiApplication>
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
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    zelto::host::DesktopPlatform desktop;
    const zelto::Platform platform = desktop.services(QStringLiteral(ZELTO_VERSION));

    QQuickView view;
    view.setTitle(QStringLiteral("zeltoplayer"));
    // Painted in the theme's background from the first frame, so the window never flashes
    // white while the interface loads.
    view.setColor(QColor(0x0B, 0x12, 0x20));
    view.setPosition(10, 10);
    view.resize(1280, 720);

    QStringList arguments = QGuiApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    QCoro::connect(zelto::appMain(view, platform, arguments), &view, [&view](bool ok) {
        if (!ok) {
            QCoreApplication::exit(1);
            return;
        }
        zelto::host::followSystemTitleBarTheme(&view);
        view.show();
    });
    return QGuiApplication::exec();
}
