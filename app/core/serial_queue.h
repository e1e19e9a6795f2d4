#pragma once

#include "core/one_shot.h"

#include <QCoroTask>

#include <deque>
#include <memory>
#include <utility>

namespace zelto {

// Lets coroutines that read shared state, wait, and write it back take turns: each waits for
// its turn, keeps it across its own awaits and hands it on when done, in the order the turns
// were asked for. Everything runs on one thread; the queue must outlive every turn.
class SerialQueue {
public:
    // While a turn is held nobody else gets one; dropping it lets the next caller in.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn &&other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Turn &operator=(Turn &&other) noexcept {
            if (this != &other) {
                release();
                m_queue = std::exchange(other.m_queue, nullptr);
            }
            return *this;
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { release(); }

        void release() {
            if (SerialQueue *queue = std::exchange(m_queue, nullptr))
                queue->handOn();
        }

    private:
        friend class SerialQueue;
        explicit Turn(SerialQueue *queue) : m_queue(queue) {}
        SerialQueue *m_queue = nullptr;
    };

    SerialQueue() = default;
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QCoro::Task<Turn> acquire() {
        if (!m_taken) {
            m_taken = true;
            co_return Turn(this);
        }
        auto mine = std::make_shared<OneShot>();
        m_waiting.push_back(mine);
        co_await waitFor(mine);
        co_return Turn(this);
    }

    // Someone holds the turn or is about to be handed it.
    bool taken() const { return m_taken; }

private:
    void handOn() {
        // A waiter whose coroutine was destroyed has let go of its event; it is passed over so
        // that the turn never goes to nobody.
        while (!m_waiting.empty()) {
            const std::shared_ptr<OneShot> next = m_waiting.front().lock();
            m_waiting.pop_front();
            if (next) {
                next->fire();
                return;
            }
        }
        m_taken = false;
    }

    bool m_taken = false;
    std::deque<std::weak_ptr<OneShot>> m_waiting;
};

} // namespace zelto
