#pragma once

#include "services/source.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/fake_xtream_panel.h"
#include "support/manual_clock.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <ctime>
#include <memory>

namespace zelto::test {

// Local time in `zone` as an instant in milliseconds, whatever zone the process runs in.
inline qint64 at(const char *zone, int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone)).toMSecsSinceEpoch();
}

// Makes `zone` the process's local time zone, as the guide screens read it.
inline void useZone(const QByteArray &zone) {
    qputenv("TZ", zone);
    tzset();
}

// What the guide screens are tested on: a store in a folder of its own, an account on a
// loopback panel, a navigator that records the pages opened on it and a clock the test sets.
class GuideFixture {
protected:
    std::unique_ptr<Scratch> m_dir;
    std::unique_ptr<FakeXtreamPanel> m_panel;
    std::unique_ptr<RecordingNavigator> m_nav;
    std::shared_ptr<Source> m_source;
    ManualClock m_clock;

    // All of it anew, the clock at `nowMs`; the panel answers only once the test asks it.
    void startGuides(qint64 nowMs) {
        m_dir = std::make_unique<Scratch>();
        QCoro::waitFor(Store::init(m_dir->path(), nullptr));
        m_panel = std::make_unique<FakeXtreamPanel>();
        m_nav = std::make_unique<RecordingNavigator>();
        m_source =
            std::make_shared<XtreamAccount>(m_panel->address(), m_panel->user, m_panel->pass);
        m_clock.setMs(nowMs);
    }

    // The page opened last, when it is a `T`.
    template <typename T> T *lastOpened() const {
        return m_nav->openedLog.isEmpty()
                   ? nullptr
                   : qobject_cast<T *>(m_nav->openedLog.constLast().screen.data());
    }
};

} // namespace zelto::test
