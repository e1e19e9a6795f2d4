#include "main.h"
#include "desktop_services.h"
#include "platform/keychain_secret_store.h"
#include "windows_window.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QStandardPaths>

int main(int argc, char *argv[]) {
    zelto::host::attachParentConsole();
    QGuiApplication::setApplicationName(QStringLiteral("zeltoplayer"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ZELTO_VERSION));
    // The video output draws through OpenGL, so the scene graph must use it too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    zelto::KeychainSecretStore secrets;
    zelto::host::DesktopUrlLauncher urls;
    zelto::host::DesktopClipboard clipboard;
    zelto::host::MpvVideoEngine video;
    zelto::host::SystemMachineIdentity machine;

    zelto::Platform platform;
    platform.secrets = &secrets;
    platform.urls = &urls;
    platform.clipboard = &clipboard;
    platform.video = &video;
    platform.machine = &machine;
    platform.appVersion = QStringLiteral(ZELTO_VERSION);
    // In the user's own cache folder: a fixed name in the shared temporary folder could be
    // taken or read by another user of the machine.
    platform.tempDir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                           .filePath(QStringLiteral("tmp"));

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
