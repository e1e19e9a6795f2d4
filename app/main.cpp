#include "main.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "qml/network_image_provider.h"
#include "screens/gate.h"
#include "screens/multi_screen.h"
#include "screens/player_screen.h"
#include "services/image_cache.h"
#include "services/private_files.h"
#include "services/remote_playlists.h"
#include "services/store.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>

namespace zelto {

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
    co_return view.status() == QQuickView::Ready &&view.rootObject() != nullptr;
}

} // namespace zelto
