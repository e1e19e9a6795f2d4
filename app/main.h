#pragma once

#include "platform/platform.h"

#include <QCoroTask>
#include <QSize>
#include <QStringList>

class QQuickView;

namespace zelto {

// The smallest window the interface stays readable in; `appMain` sets it on the view.
inline constexpr QSize kMinimumWindowSize(640, 400);

// The application's entry point: everything that must be ready before the first frame
// (video engine, store, language), then the root view in `view`. Completes with false when
// the root view could not be created.
QCoro::Task<bool> appMain(QQuickView &view, Platform platform, QStringList arguments);

// Root view of the QML module.
QUrl rootViewUrl();

// The end of the run, once the window is gone: what the user changed and the caches being
// written reach the disk, and the video engine's threads finish. Gives the exit code; when an
// engine thread outlives its time the process ends here, as its tear-down would meet it.
int appFinish(int exitCode);

} // namespace zelto
