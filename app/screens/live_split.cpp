/*
 * Drives a channel list with a preview of the selected channel's guide. Hovering, tapping or
 * showChannel leads to select(), which stores the row and calls rebuild(); that asks the guide
 * queue for the channel and, if the guide is not there yet, shows loading until the queue's ready
 * signal rebuilds again. Changes of list, day or active state take the same path, so all preview
 * state is set in rebuild(). Hover selection is delayed by a timer, whose generation number makes
 * outdated calls harmless.
 */
#include "screens/live_split.h"

#include "core/i18n.h"
#include "screens/item_list_model.h"
#include "services/guide_queue.h"
#include "services/source.h"

#include <QTimer>
#include <QVariantMap>

namespace zelto {

LiveSplit::LiveSplit(ItemListModel *channels, std::shared_ptr<Source> source, IsFav isFav,
                     ToggleFav toggleFav, Open onOpen, Catchup onCatchup, CoreClock *clock,
                     QObject *parent, bool active)
    : QObject(parent), m_channels(channels), m_source(std::move(source)), m_isFav(std::move(isFav)),
      m_toggleFav(std::move(toggleFav)), m_onOpen(std::move(onOpen)),
      m_onCatchup(std::move(onCatchup)), m_clock(clock ? clock : &CoreClock::system()),
      m_guides(new GuideQueue(m_source, this)), m_active(active) {
    // Guides also arrive for channels selected earlier; only the previewed one needs a redraw.
    connect(m_guides, &GuideQueue::ready, this, [this](const QString &id) {
        if (id == m_previewId)
            rebuild();
    });
    if (m_channels) {
        // A new list keeps the selected index, clamped, and the guides and titles.
        const auto listChanged = [this] {
            rebuild();
            Q_EMIT selectedChanged();
            Q_EMIT favoriteChanged();
        };
        connect(m_channels, &QAbstractItemModel::modelReset, this, listChanged);
        connect(m_channels, &QAbstractItemModel::rowsInserted, this, listChanged);
        connect(m_channels, &QAbstractItemModel::rowsRemoved, this, listChanged);
        connect(m_channels, &QAbstractItemModel::dataChanged, this, &LiveSplit::favoriteChanged);
    }
    rebuild();
}

LiveSplit::~LiveSplit() {
    // Set before the timers go, so a timer call that still gets through selects nothing. The
    // timers are dropped here while the members their calls read still exist.
    m_closed = true;
    m_selectTimer.reset();
    m_retiredTimers.clear();
}

QAbstractItemModel *LiveSplit::channelModel() const {
    return m_channels;
}

// Going inactive cancels a pending hover and empties the preview; becoming active builds it anew
// from the current list.
void LiveSplit::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (!m_active)
        stopSelectTimer();
    Q_EMIT activeChanged();
    rebuild();
}

int LiveSplit::count() const {
    return m_channels ? m_channels->rowCount() : 0;
}

int LiveSplit::selected() const {
    // The stored row is left alone: with row 8 stored and 5 channels this gives 4, and 8 again
    // once the list has grown back. An empty list gives 0, so callers check count() too.
    return std::clamp(m_selected, 0, std::max(0, count() - 1));
}

ContentItem LiveSplit::channelAt(int row) const {
    if (!m_channels || row < 0 || row >= count())
        return {};
    return m_channels->targetItemAt(row);
}

QString LiveSplit::channelName() const {
    return channelAt(selected()).text(key::name);
}

QString LiveSplit::channelIcon() const {
    const QString icon = channelAt(selected()).text(key::stream_icon);
    return icon.startsWith(QLatin1String("http")) ? icon : QString();
}

bool LiveSplit::selectedFavorite() const {
    return count() > 0 && m_isFav && m_isFav(channelAt(selected()));
}

void LiveSplit::setDay(int day) {
    day = std::clamp(day, -1, 1);
    if (day == m_day)
        return;
    m_day = day;
    rebuild();
}

void LiveSplit::stopSelectTimer() {
    // Raised even when no timer is held, so a call made for an earlier hover no longer matches.
    ++m_selectGeneration;
    if (!m_selectTimer)
        return;
    // A selection may move the focus, which stops the timer from inside its own call; it is
    // let go once that call has returned, and never outlives this view, whose members its
    // call reads.
    m_retiredTimers.push_back(std::move(m_selectTimer));
    // Only the first retired timer schedules the clearing; others added before it runs are
    // released with it.
    if (m_retiredTimers.size() == 1)
        QTimer::singleShot(0, this, [this] { m_retiredTimers.clear(); });
}

void LiveSplit::hover(int row) {
    // Each hover restarts the wait, so sweeping over many rows selects only the one where the
    // pointer rests.
    stopSelectTimer();
    if (!m_active)
        return;
    m_selectTimer = m_clock->after(kSelectDelay, [this, row, generation = m_selectGeneration] {
        // Every timer dies with the view, so this never runs after it has gone.
        if (!m_closed && generation == m_selectGeneration && row != selected())
            select(row);
    });
}

void LiveSplit::tap(int row) {
    if (row < 0 || row >= count())
        return;
    const qint64 now = m_clock->nowMs();
    // Zero means no first tap is pending. Taps 300 ms apart on one row open it; at exactly 450 ms
    // the second counts as a new first tap.
    if (row == m_lastTapIndex && m_lastTapTime != 0 && now - m_lastTapTime < kDoubleTapMs) {
        // Forgets the pair, so a third quick tap selects instead of opening again.
        m_lastTapTime = 0;
        if (m_onOpen)
            m_onOpen(channelAt(row), row);
        return;
    }
    m_lastTapIndex = row;
    m_lastTapTime = now;
    // Otherwise a hover still pending on another row could replace this selection moments later.
    stopSelectTimer();
    select(row);
}

void LiveSplit::toggleFavAt(int row) {
    if (row < 0 || row >= count() || !m_toggleFav)
        return;
    m_toggleFav(channelAt(row));
    Q_EMIT favoriteChanged();
}

QString LiveSplit::nowTitleAt(int row) const {
    // Known only for channels whose guide has been previewed here; others give an empty string.
    return m_nowTitles.value(channelAt(row).text(key::stream_id));
}

void LiveSplit::openSelected() {
    if (count() > 0 && m_onOpen)
        m_onOpen(channelAt(selected()), selected());
}

void LiveSplit::toggleFavSelected() {
    if (count() > 0)
        toggleFavAt(selected());
}

void LiveSplit::chooseProgramme(int index) {
    if (index < 0 || index >= m_programmes.size() || count() == 0)
        return;
    const Programme &programme = m_programmes[index];
    // The programme on now opens the live channel even if it also has a replay address. One that
    // is neither airing nor replayable does nothing.
    if (programme.airing) {
        openSelected();
    } else if (programme.url && m_onCatchup) {
        m_onCatchup(*programme.url, channelName() + QStringLiteral(" - ") + programme.title);
    }
}

void LiveSplit::select(int row) {
    if (row < 0 || row >= count())
        return;
    m_selected = row;
    Q_EMIT selectedChanged();
    rebuild();
    Q_EMIT favoriteChanged();
}

// Clears the old preview first, so that no early exit leaves another channel's data behind. Each
// way out emits previewChanged once.
void LiveSplit::rebuild() {
    m_programmes.clear();
    m_status.clear();
    m_loading = false;
    m_previewId.clear();
    if (count() == 0 || !m_active) {
        Q_EMIT previewChanged();
        return;
    }
    const ContentItem channel = channelAt(selected());
    const QString id = channel.text(key::stream_id);
    // Recorded before the guide is requested, so the ready handler can recognise the answer.
    m_previewId = id;
    if (!id.isEmpty())
        m_guides->want(id);
    // A channel without a stream id has no guide: it reads as an empty one.
    if (!id.isEmpty() && !m_guides->isDone(id)) {
        m_loading = true;
        Q_EMIT previewChanged();
        return;
    }
    // This local list must outlive airing, which points into it.
    const QList<GuideEntry> entries = m_guides->entries(id);
    const qint64 nowMs = m_clock->nowMs();
    const qint64 now = nowMs / 1000;
    const GuideEntry *airing = nullptr;
    for (const GuideEntry &entry : entries) {
        // The loop runs on after a match, so of overlapping entries the last one airing is used.
        if (GuideTimes::of(entry).airing(now))
            airing = &entry;
    }
    if (airing) {
        const GuideTimes times = GuideTimes::of(*airing);
        const QString title = airing->text(key::title);
        m_status = zelto::tr("Now") + QStringLiteral(": ") + bidi::isolate(title) +
                   QStringLiteral("  ") +
                   bidi::ltr(guide::hm(times.begin) + QLatin1Char('-') + guide::hm(times.end));
        // An unchanged title is not stored again, which spares the rows a needless refresh on
        // every rebuild.
        if (m_nowTitles.value(id) != title) {
            // The channel row shows it from the next frame on.
            QTimer::singleShot(0, this, [this, id, title] {
                m_nowTitles.insert(id, title);
                ++m_titlesRevision;
                Q_EMIT titlesChanged();
            });
        }
    } else {
        m_status = zelto::tr("No guide available for this channel");
    }
    const qint64 dayStart = guide::dayStart(nowMs, m_day);
    const qint64 dayEnd = guide::dayStart(nowMs, m_day + 1);
    for (const GuideEntry &entry : entries) {
        const GuideTimes times = GuideTimes::of(entry);
        // Keeps what overlaps the day, not just what starts in it. For a day from 100 to 200, a
        // programme from 90 to 110 is listed, and one ending at exactly 100 is not.
        if (!(times.begin < dayEnd && dayStart < times.end))
            continue;
        Programme programme{guide::hm(times.begin), entry.text(key::title), times.airing(now),
                            std::nullopt};
        // The address is set only for programmes that can be replayed now; its presence becomes
        // the "replay" flag.
        if (times.catchup(now) && m_source)
            programme.url = m_source->catchupUrl(channel, entry);
        m_programmes.append(std::move(programme));
    }
    Q_EMIT previewChanged();
}

// Keeps the order of m_programmes, because the view hands a position in this list back to
// chooseProgramme(). The replay address itself is not passed on.
QVariantList LiveSplit::programmes() const {
    QVariantList out;
    out.reserve(m_programmes.size());
    for (const Programme &p : m_programmes) {
        out.append(QVariantMap{{QStringLiteral("time"), p.time},
                               {QStringLiteral("title"), p.title},
                               {QStringLiteral("airing"), p.airing},
                               {QStringLiteral("replay"), p.url.has_value()}});
    }
    return out;
}

} // namespace zelto
