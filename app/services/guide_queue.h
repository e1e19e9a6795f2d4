#pragma once

#include "models/content_item.h"
#include "services/source.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

namespace zelto {

// The guides one screen asks a source for, one request per channel, kept for the life of the
// screen. Requests wait their turn: a provider gets at most kMaxInFlight guide requests at a
// time from all screens together, and a channel dropped before its turn came is never asked
// for, so sweeping through thousands of rows asks only for the rows that stayed in sight.
// The requests of a queue end with it, which ends with its screen.
class GuideQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = 4;

    enum class State { None, Queued, Running, Done };

    explicit GuideQueue(std::shared_ptr<Source> source, QObject *parent = nullptr);
    ~GuideQueue() override;

    // Asks for the channel's guide unless it was asked for before and not dropped.
    void want(const QString &streamId);
    // The channel is no longer wanted; a request that has not started is forgotten.
    void drop(const QString &streamId);

    State state(const QString &streamId) const;
    bool isDone(const QString &streamId) const { return state(streamId) == State::Done; }
    // The guide as it arrived; empty while it is pending and after a failure.
    QList<GuideEntry> entries(const QString &streamId) const;
    bool failed(const QString &streamId) const;

    int queued() const { return int(m_queue.size()); }
    // Requests this queue has started, finished ones included.
    int started() const { return m_started; }
    // Guide requests of all queues running against `source` now.
    static int inFlight(const Source *source);

Q_SIGNALS:
    void ready(const QString &streamId);

private:
    struct Guide {
        State state = State::None;
        bool failed = false;
        QList<GuideEntry> entries;
    };

    bool startNext();
    // A copy of the guide in this queue's own blocks.
    QList<GuideEntry> keep(const QList<GuideEntry> &entries);
    QCoro::Task<> run(QString streamId);
    static void pump(const Source *source);

    std::shared_ptr<Source> m_source;
    QHash<QString, Guide> m_guides;
    std::deque<QString> m_queue;
    int m_started = 0;
    // Kept guides are packed one after another into blocks of this queue's own: as parsed,
    // each entry shares a block with the short-lived records made beside it, and keeps all
    // of it alive for the life of the screen.
    RecordBuilder m_packer{RecordBuilder::Packing::On};
    LoadScope m_loads;
};

} // namespace zelto
