#pragma once

#include "models/content_item.h"
#include "playback/core_clock.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zelto {

// Where the guide screens read the time and start their timers, so that their clock rules are
// tested on a clock the test sets by hand.
class GuideClock {
public:
    virtual ~GuideClock() = default;
    // Milliseconds since 1970.
    virtual qint64 nowMs() const = 0;
    virtual std::unique_ptr<CoreTimer> after(std::chrono::milliseconds delay,
                                             std::function<void()> fire) = 0;
    qint64 nowSecs() const { return nowMs() / 1000; }

    // Real time, on the calling thread's event loop.
    static GuideClock &system();
};

// One programme of a guide as the screens read it: its times in seconds since 1970, 0 for a
// value that is not an integer.
struct GuideTimes {
    qint64 begin = 0;
    qint64 end = 0;
    bool archive = false;

    static GuideTimes of(const GuideEntry &entry);
    bool airing(qint64 now) const { return begin <= now && now < end; }
    bool catchup(qint64 now) const { return archive && now >= end; }
};

// A programme's box on the guide grid's time axis, in logical pixels from the axis start.
struct GuideBox {
    double left = 0;
    double width = 0;
    GuideTimes times;
    // The entry's place in the guide as the source gave it.
    int entry = -1;
    QString title;
};

namespace guide {

inline constexpr double kHourWidth = 260;
inline constexpr int kHours = 24;
inline constexpr double kAxisWidth = kHourWidth * kHours;
inline constexpr double kMaxOffset = 5940;

// The start of the grid's time axis: the local time cut to the full hour, one hour back.
qint64 axisStart(qint64 nowMs);
// The label of hour column `column`: its local hour as two digits and ":00". The columns are
// real hours, so a change of clocks shows as a repeated or skipped label.
QString hourLabel(qint64 axisStart, int column);
// The boxes of a guide on an axis starting at `axisStart`, in the guide's order; entries that
// end before they begin or fall outside the axis get none.
QList<GuideBox> placeBoxes(const QList<GuideEntry> &entries, qint64 axisStart);
// Hours and minutes in local time, "" for 0.
QString hm(qint64 seconds);
// The start of the local day `day` days from the one holding `nowMs`, in seconds since 1970.
qint64 dayStart(qint64 nowMs, int day);

} // namespace guide

} // namespace zelto
