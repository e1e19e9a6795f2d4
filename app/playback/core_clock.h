#pragma once

// The clock lives with the coroutine helpers, so that the services below playback can run
// their timers on it too.
#include "core/core_clock.h"
