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

} // namespace zelto
