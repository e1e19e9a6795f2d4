#pragma once

#include <QtGlobal>

class QWindow;

namespace zelto::host {

// Windows only: console of the parent process, the dark title bar that follows the user's
// theme setting. Elsewhere these do nothing.
void attachParentConsole();
void followSystemTitleBarTheme(QWindow *window);

} // namespace zelto::host
