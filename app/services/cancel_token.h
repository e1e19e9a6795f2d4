#pragma once

#include <QList>

#include <atomic>
#include <memory>

namespace zelto {

// Tells a load's worker to stop; whoever owns the token sets it, the worker only reads it.
// A token made from parents is set as soon as any of them is, so a load ends when either its
// caller or its source gives up. A load that several callers wait for at once takes a token
// that the callers join: it is also set once every caller that joined has given up.
class CancelToken {
public:
    using Parent = std::shared_ptr<const CancelToken>;

    CancelToken() = default;
    explicit CancelToken(QList<Parent> parents) : m_parents(std::move(parents)) {}
    CancelToken(const CancelToken &) = delete;
    CancelToken &operator=(const CancelToken &) = delete;

    void cancel() { m_set.store(true); }

    // One more caller waits for this load; a caller without a token never gives up. Called on
    // the thread that owns the token, while workers may be reading it.
    void join(const Parent &caller) {
        if (!caller) {
            m_kept.store(true);
            return;
        }
        auto callers = std::make_shared<QList<Parent>>();
        if (const auto known = m_callers.load())
            *callers = *known;
        callers->append(caller);
        m_callers.store(std::move(callers));
    }

    bool load(std::memory_order order = std::memory_order_seq_cst) const {
        if (m_set.load(order))
            return true;
        for (const Parent &parent : m_parents)
            if (parent && parent->load(order))
                return true;
        if (m_kept.load(order))
            return false;
        const auto callers = m_callers.load();
        if (!callers)
            return false;
        for (const Parent &caller : *callers)
            if (!caller->load(order))
                return false;
        return true;
    }

private:
    std::atomic<bool> m_set{false};
    const QList<Parent> m_parents{};
    std::atomic<bool> m_kept{false};
    // Replaced whole on each join, so that a worker reading the list never sees it change.
    std::atomic<std::shared_ptr<const QList<Parent>>> m_callers;
};

} // namespace zelto
