/*
 * Turns a channel's guide entries into display rows and reports the viewer's choice as the
 * dialog's closing result. The constructor asks the queue for the channel's guide, and the queue's
 * answer makes `build` fill the row list that `rows` and `choose` both index. `showEpg` waits for
 * the dialog to close and tells the outcomes apart by the result's type: the text "watch", a map
 * with an address and a title, or nothing.
 */
#include "screens/epg_dialog.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "screens/navigator.h"
#include "services/guide_queue.h"
#include "services/source.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>

namespace zelto {

// The queue is given `m_source` because the parameter has already been moved from; this relies on
// `m_source` being declared before `m_queue`.
EpgDialog::EpgDialog(std::shared_ptr<Source> source, ContentItem channel, bool hasWatch,
                     Navigator *navigator, CoreClock *clock, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_channel(std::move(channel)),
      m_hasWatch(hasWatch), m_navigator(navigator), m_clock(clock ? clock : &CoreClock::system()),
      m_queue(new GuideQueue(m_source, this)) {
    const QString id = m_channel.text(key::stream_id);
    // Connected before `want` is called, so that even an immediate answer reaches `build`.
    connect(m_queue, &GuideQueue::ready, this, [this, id](const QString &ready) {
        if (ready == id)
            build();
    });
    // A channel without a stream id has no guide to ask for.
    if (id.isEmpty())
        build();
    else
        m_queue->want(id);
}

QUrl EpgDialog::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/EpgDialogView.qml"));
}

// A small width or height alone switches both margins to the narrow ones. A 500 by 800 window
// gives a 484 by 560 frame at (8, 120); the lower bound of 0 keeps a tiny window from giving a
// negative size.
QRectF EpgDialog::frame(double w, double h) {
    const bool compact = w < 600 || h < 480;
    const double marginX = compact ? 8 : 40;
    const double marginY = compact ? 8 : 24;
    const double width = std::clamp(w - 2 * marginX, 0.0, 620.0);
    const double height = std::clamp(h - 2 * marginY, 0.0, 560.0);
    return QRectF((w - width) / 2, (h - height) / 2, width, height);
}

QString EpgDialog::dateOf(const QString &start) {
    return start.size() < 10 ? QString() : start.mid(5, 5);
}

// A start of just "2024-05-01" has 10 characters, so its date column reads "05-01" while this
// returns the whole text.
QString EpgDialog::timeOf(const QString &start) {
    return start.size() < 16 ? start : start.mid(11, 5);
}

QString EpgDialog::title() const {
    return bidi::line(bidi::isolate(m_channel.text(key::name)) + QStringLiteral(" - TV guide"),
                      appLang());
}

QString EpgDialog::footer() const {
    return m_source && m_source->hasEpg()
               ? QStringLiteral("Tap a past program with the replay icon to watch it (catch-up).")
               : QString();
}

void EpgDialog::build() {
    const QList<GuideEntry> entries = m_queue->entries(m_channel.text(key::stream_id));
    // Read once, so that all rows are judged against the same moment.
    const qint64 now = m_clock->nowSecs();
    m_rows.clear();
    m_rows.reserve(entries.size());
    for (const GuideEntry &entry : entries) {
        const GuideTimes times = GuideTimes::of(entry);
        Row row{dateOf(entry.text(key::start)),
                timeOf(entry.text(key::start)),
                entry.text(key::title),
                entry.text(key::description).trimmed().isEmpty() ? QString()
                                                                 : entry.text(key::description),
                times.airing(now),
                std::nullopt};
        if (!row.airing && times.catchup(now) && m_source)
            row.url = m_source->catchupUrl(m_channel, entry);
        m_rows.append(std::move(row));
    }
    // Reached with no entries too, so an empty guide also ends the loading state.
    m_loading = false;
    Q_EMIT changed();
}

QVariantList EpgDialog::rows() const {
    QVariantList out;
    out.reserve(m_rows.size());
    for (const Row &row : m_rows) {
        // The view learns only whether a replay exists; the address stays here and `choose` finds
        // it by the row's index, so the order must match `m_rows`.
        out.append(QVariantMap{{QStringLiteral("date"), row.date},
                               {QStringLiteral("time"), row.time},
                               {QStringLiteral("title"), row.title},
                               {QStringLiteral("subtitle"), row.subtitle},
                               {QStringLiteral("airing"), row.airing},
                               {QStringLiteral("replay"), row.url.has_value()}});
    }
    return out;
}

void EpgDialog::choose(int row) {
    if (row < 0 || row >= m_rows.size() || !m_rows[row].url || !m_navigator)
        return;
    m_navigator->close(
        this, QVariantMap{{QStringLiteral("url"), *m_rows[row].url},
                          {QStringLiteral("title"),
                           m_channel.text(key::name) + QStringLiteral(" - ") + m_rows[row].title}});
}

void EpgDialog::watch() {
    if (m_hasWatch && m_navigator)
        m_navigator->close(this, QStringLiteral("watch"));
}

void EpgDialog::dismiss() {
    if (m_navigator)
        m_navigator->close(this);
}

QCoro::Task<> showEpg(Navigator *navigator, std::shared_ptr<Source> source, ContentItem channel,
                      CatchupAction onCatchup, WatchAction onWatch, CoreClock *clock) {
    if (!navigator)
        co_return;
    auto *dialog =
        new EpgDialog(std::move(source), std::move(channel), bool(onWatch), navigator, clock);
    const QVariant result = co_await navigator->showDialog(dialog, EpgDialog::view());
    // A map converts to an empty string, so a replay choice cannot pass for "watch".
    if (result.toString() == QLatin1String("watch")) {
        if (onWatch)
            onWatch();
        co_return;
    }
    // A plain dismissal gives an empty map here, and neither action runs.
    const QVariantMap choice = result.toMap();
    if (choice.contains(QStringLiteral("url")) && onCatchup)
        onCatchup(choice.value(QStringLiteral("url")).toString(),
                  choice.value(QStringLiteral("title")).toString());
}

} // namespace zelto
