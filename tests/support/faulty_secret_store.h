#pragma once

#include "core/one_shot.h"
#include "platform/secret_store.h"

#include <deque>
#include <memory>

namespace zelto::test {

// Puts faults in front of a real secure store: reads or writes can be made to fail the way
// a missing or locked Secret Service fails, while everything else reaches the real one. It can
// also hold every write and removal at its start until the test lets it go, so that a test can
// stop a coroutine at that wait and run others meanwhile.
class FaultySecretStore final : public SecretStore {
public:
    explicit FaultySecretStore(SecretStore &real) : m_real(real) {}

    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    // From now on writes and removals wait for `releaseOne`; turning it off lets all go on.
    void setHolding(bool on) {
        m_holding = on;
        while (!on && !m_held.empty())
            releaseOne();
    }
    // Calls waiting to go on.
    int held() const { return static_cast<int>(m_held.size()); }
    // Lets the call that has waited longest go on.
    void releaseOne() {
        if (m_held.empty())
            return;
        const std::shared_ptr<OneShot> next = m_held.front();
        m_held.pop_front();
        next->fire();
    }

    QCoro::Task<std::optional<QHash<QString, QString>>> readAll() override {
        if (failReads)
            co_return std::nullopt;
        co_return co_await m_real.readAll();
    }
    QCoro::Task<bool> write(QString key, QString value) override {
        ++writes;
        co_await hold();
        if (failWrites)
            co_return false;
        co_return co_await m_real.write(key, value);
    }
    QCoro::Task<bool> remove(QString key) override {
        co_await hold();
        if (failWrites)
            co_return false;
        co_return co_await m_real.remove(key);
    }
    QCoro::Task<bool> removeAll() override {
        co_await hold();
        if (failWrites)
            co_return false;
        co_return co_await m_real.removeAll();
    }

private:
    QCoro::Task<> hold() {
        if (!m_holding)
            co_return;
        auto shot = std::make_shared<OneShot>();
        m_held.push_back(shot);
        co_await waitFor(shot);
    }

    SecretStore &m_real;
    bool m_holding = false;
    std::deque<std::shared_ptr<OneShot>> m_held;
};

} // namespace zelto::test
