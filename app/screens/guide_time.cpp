/*
 * Turns the time fields of guide entries into numbers and those numbers into positions on the
 * grid's axis. Stored times are seconds since the epoch, and local time comes in only to find the
 * start of an hour or a day and to write labels. placeBoxes() combines both: it reads each entry
 * through GuideTimes::of() and measures it from the value axisStart() produced.
 */
#include "screens/guide_time.h"

#include <QDateTime>
#include <QTimeZone>

namespace zelto {

namespace {

class SystemGuideClock final : public GuideClock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<CoreTimer> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override {
        return CoreClock::system().after(delay, std::move(fire));
    }
};

qint64 secondsOf(const GuideEntry &entry, quint16 field) {
    bool ok = false;
    // Text that is empty or not a whole number gives 0, which placeBoxes() and hm() treat as no
    // time.
    const qint64 value = entry.text(field).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

GuideClock &GuideClock::system() {
    static SystemGuideClock clock;
    return clock;
}

GuideTimes GuideTimes::of(const GuideEntry &entry) {
    return GuideTimes{secondsOf(entry, key::start_timestamp), secondsOf(entry, key::stop_timestamp),
                      entry.textEquals(key::has_archive, "1")};
}

namespace guide {

qint64 axisStart(qint64 nowMs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime();
    const QTime t = local.time();
    // Going back by the minutes and seconds shown avoids building a local time that a change
    // of clocks makes ambiguous or non-existent.
    const qint64 intoHour = qint64(t.minute()) * 60000 + qint64(t.second()) * 1000 + t.msec();
    // At 14:37:20.500 local time intoHour is 2,240,500 ms, which leads back to 14:00; the last
    // hour taken off makes the axis start at 13:00.
    return (nowMs - intoHour) / 1000 - 3600;
}

QString hourLabel(qint64 axisStart, int column) {
    // Columns are steps of 3600 real seconds, so on the day the clocks change a label may repeat
    // or skip an hour, in line with the boxes.
    const QDateTime at =
        QDateTime::fromSecsSinceEpoch(axisStart + qint64(column) * 3600).toLocalTime();
    return QStringLiteral("%1:00").arg(at.time().hour(), 2, 10, QLatin1Char('0'));
}

QList<GuideBox> placeBoxes(const QList<GuideEntry> &entries, qint64 axisStart) {
    QList<GuideBox> out;
    for (int i = 0; i < entries.size(); ++i) {
        const GuideTimes times = GuideTimes::of(entries[i]);
        // A missing or unreadable time reads as 0; such a programme would otherwise stretch
        // from 1970 into the axis.
        if (times.begin == 0 || times.end == 0 || times.begin >= times.end)
            continue;
        // Left as it is when negative or past the axis. A half-hour programme starting 90 minutes
        // into the axis gets 1.5 hour widths as left and 0.5 as width.
        const double left = double(times.begin - axisStart) / 3600.0 * kHourWidth;
        const double width = double(times.end - times.begin) / 3600.0 * kHourWidth;
        if (left + width < 0 || left > kAxisWidth)
            continue;
        // Stores i, the place in the entries given, because skipped programmes make it differ from
        // the place in the result.
        out.append(GuideBox{left, width, times, i, entries[i].text(key::title)});
    }
    return out;
}

QString hm(qint64 seconds) {
    if (seconds == 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("HH:mm"));
}

qint64 dayStart(qint64 nowMs, int day) {
    // Adds calendar days, not 86,400 seconds, because a day on which the clocks change is longer
    // or shorter. Day 0 is today and -1 yesterday.
    const QDate date = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().date().addDays(day);
    return date.startOfDay().toSecsSinceEpoch();
}

} // namespace guide

} // namespace zelto
