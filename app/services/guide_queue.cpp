#include "services/guide_queue.h"

#include "services/source.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace zelto {

namespace {

// The queues of one provider and its requests in flight. The entry lives while either is
// there: a running request keeps its source, so the address cannot be reused meanwhile.
struct ProviderSlots {
    int inFlight = 0;
    bool pumping = false;
    QList<QPointer<GuideQueue>> queues;
    qsizetype next = 0;
};

QHash<const Source *, ProviderSlots> &providers() {
    static QHash<const Source *, ProviderSlots> all;
    return all;
}

void forgetIfIdle(const Source *source) {
    auto it = providers().find(source);
    if (it != providers().end() && it->inFlight == 0 && it->queues.isEmpty() && !it->pumping)
        providers().erase(it);
}

} // namespace

GuideQueue::GuideQueue(std::shared_ptr<Source> source, QObject *parent)
    : QObject(parent), m_source(std::move(source)) {
    if (m_source)
        providers()[m_source.get()].queues.append(this);
}

GuideQueue::~GuideQueue() {
    if (!m_source)
        return;
    auto it = providers().find(m_source.get());
    if (it == providers().end())
        return;
    it->queues.removeIf([this](const QPointer<GuideQueue> &q) { return !q || q == this; });
    forgetIfIdle(m_source.get());
}

void GuideQueue::want(const QString &streamId) {
    Guide &guide = m_guides[streamId];
    if (guide.state != State::None)
        return;
    if (!m_source) {
        guide.state = State::Done;
        Q_EMIT ready(streamId);
        return;
    }
    guide.state = State::Queued;
    m_queue.push_back(streamId);
    pump(m_source.get());
}

void GuideQueue::drop(const QString &streamId) {
    auto it = m_guides.find(streamId);
    if (it == m_guides.end() || it->state != State::Queued)
        return;
    m_guides.erase(it);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), streamId), m_queue.end());
}

GuideQueue::State GuideQueue::state(const QString &streamId) const {
    const auto it = m_guides.constFind(streamId);
    return it == m_guides.cend() ? State::None : it->state;
}

QList<GuideEntry> GuideQueue::entries(const QString &streamId) const {
    return m_guides.value(streamId).entries;
}

bool GuideQueue::failed(const QString &streamId) const {
    return m_guides.value(streamId).failed;
}

int GuideQueue::inFlight(const Source *source) {
    const auto it = providers().constFind(source);
    return it == providers().cend() ? 0 : it->inFlight;
}

bool GuideQueue::startNext() {
    if (m_queue.empty())
        return false;
    const QString streamId = m_queue.front();
    m_queue.pop_front();
    m_guides[streamId].state = State::Running;
    ++m_started;
    ++providers()[m_source.get()].inFlight;
    run(streamId);
    return true;
}

void GuideQueue::pump(const Source *source) {
    // A guide that arrives at once (a playlist has none) finishes inside the loop below, whose
    // next round starts the following request; calling in again would only nest.
    auto it = providers().find(source);
    if (it == providers().end() || it->pumping)
        return;
    it->pumping = true;
    const auto done = qScopeGuard([source] {
        if (auto left = providers().find(source); left != providers().end())
            left->pumping = false;
        forgetIfIdle(source);
    });
    // Queues take turns, so that one screen's long queue does not hold back another's.
    while (it->inFlight < kMaxInFlight) {
        it->queues.removeIf([](const QPointer<GuideQueue> &q) { return !q; });
        bool started = false;
        for (qsizetype n = 0; n < it->queues.size() && !started; ++n) {
            const qsizetype index = (it->next + n) % it->queues.size();
            GuideQueue *queue = it->queues[index];
            // Starting a request may run code that changes the table, so it is looked up anew.
            started = queue->startNext();
            it = providers().find(source);
            if (it == providers().end())
                return;
            if (started)
                it->next = index + 1;
        }
        if (!started)
            break;
    }
}

QList<GuideEntry> GuideQueue::keep(const QList<GuideEntry> &entries) {
    QList<GuideEntry> out;
    out.reserve(entries.size());
    for (const GuideEntry &entry : entries)
        out.append(GuideEntry(m_packer.copy(entry)));
    return out;
}

QCoro::Task<> GuideQueue::run(QString streamId) {
    QPointer<GuideQueue> self(this);
    const std::shared_ptr<Source> source = m_source;
    QList<GuideEntry> entries;
    bool failed = false;
    try {
        auto request = source->epg(streamId, m_loads.token());
        entries = co_await std::move(request);
    } catch (...) {
        // A failed guide shows as no guide; it is not asked for again while the screen lives.
        failed = true;
    }
    if (auto it = providers().find(source.get()); it != providers().end())
        --it->inFlight;
    if (self) {
        Guide &guide = self->m_guides[streamId];
        guide.state = State::Done;
        guide.failed = failed;
        guide.entries = self->keep(entries);
    }
    forgetIfIdle(source.get());
    if (self)
        Q_EMIT self->ready(streamId);
    pump(source.get());
}

} // namespace zelto
