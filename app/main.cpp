#include "main.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "playback/mpv_engine.h"
#include "qml/network_image_provider.h"
#include "screens/gate.h"
#include "screens/multi_screen.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "services/image_cache.h"
#include "services/library.h"
#include "services/private_files.h"
#include "services/remote_playlists.h"
#include "services/store.h"
#include "services/write_problems.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zelto {

// A write that failed is told a moment after the change it lost was confirmed, and for longer
// than a confirmation.
constexpr int kWriteProblemDelayMs = 600;
constexpr int kWriteProblemMs = 7000;

QUrl rootViewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/qml/ZeltoApp.qml"));
}

QCoro::Task<bool> appMain(QQuickView &view, Platform services, QStringList arguments) {
    // The application takes no options of its own; the arguments are accepted and unused.
    Q_UNUSED(arguments);
    setPlatform(services);

    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    if (services.video)
        services.video->initialize();

    // Arguments of an awaited call are kept in named locals: g++ 12 mishandles temporaries
    // that live across a suspension.
    QString dataDir = services.dataDir;
    if (dataDir.isEmpty())
        dataDir = Store::defaultDataDir();
    co_await Store::init(dataDir, services.secrets);
    // Caches of earlier runs may have been left open to other users of the machine.
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (makePrivateDir(cacheRoot))
        tightenPrivateTree(cacheRoot);
    if (!services.tempDir.isEmpty() && makePrivateDir(services.tempDir))
        tightenPrivateTree(services.tempDir);
    Gate::setSyncOperation([] { return RemotePlaylists::sync(); });
    PlayerScreen::setMultiScreenOpener(&MultiScreen::openPage);
    AppState::instance()->setLang(Store::lang());
    Translations::apply(Store::lang());

    ImageCache::instance().setLimits(400, 120ll * 1024 * 1024);
    view.engine()->addImageProvider(QStringLiteral("net"), new NetworkImageProvider);

    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // Below this the setup page would have to shrink its texts past reading.
    view.setMinimumSize(kMinimumWindowSize);
    view.setSource(rootViewUrl());
    // A change that could not be saved is told at the bottom of the window.
    if (auto *navigator = view.rootObject()
                              ? qobject_cast<Navigator *>(
                                    view.rootObject()->property("navigator").value<QObject *>())
                              : nullptr) {
        QObject::connect(&WriteProblems::instance(), &WriteProblems::message, navigator,
                         [navigator](const QString &text) {
                             // The screen that made the change confirms it once its write has
                             // ended; this says, after that, that it did not reach the disk.
                             QPointer<Navigator> target(navigator);
                             QTimer::singleShot(kWriteProblemDelayMs, navigator, [target, text] {
                                 if (target)
                                     target->showMessage(text, kWriteProblemMs);
                             });
                         });
    }
    co_return view.status() == QQuickView::Ready &&view.rootObject() != nullptr;
}

int appFinish(int exitCode) {
    using namespace std::chrono_literals;
    // Pages closed with the window may still be waiting to be deleted, their players with them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The store opened by `appMain` (its folder is set together with its preferences).
    if (!Store::dataDir().isEmpty() && !Store::prefs().writePendingNow())
        qWarning("The last changes could not be saved");
    if (!Library::waitForSaves(60'000))
        qWarning("A content cache was still being written at exit");
    if (!MpvEngine::awaitHandlesDestroyed(10s)) {
        qWarning("The video engine did not stop in time");
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

} // namespace zelto
