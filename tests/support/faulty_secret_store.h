#pragma once

#include "platform/secret_store.h"

namespace zelto::test {

// Puts faults in front of a real secure store: reads or writes can be made to fail the way
// a missing or locked Secret Service fails, while everything else reaches the real one.
class FaultySecretStore final : public SecretStore {
public:
    explicit FaultySecretStore(SecretStore &real) : m_real(real) {}

    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    QCoro::Task<std::optional<QHash<QString, QString>>> readAll() override {
        if (failReads)
            co_return std::nullopt;
        co_return co_await m_real.readAll();
    }
    QCoro::Task<bool> write(QString key, QString value) override {
        ++writes;
        if (failWrites)
            co_return false;
        co_return co_await m_real.write(key, value);
    }
    QCoro::Task<bool> remove(QString key) override {
        if (failWrites)
            co_return false;
        co_return co_await m_real.remove(key);
    }
    QCoro::Task<bool> removeAll() override {
        if (failWrites)
            co_return false;
        co_return co_await m_real.removeAll();
    }

private:
    SecretStore &m_real;
};

} // namespace zelto::test
