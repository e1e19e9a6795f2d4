#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace zelto {

class TaskRelay : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// Waits for `task` at most `limit`. After a time-out the task still runs to its end; only its
// result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> waitAtMost(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto relay = std::make_shared<TaskRelay>();
    auto result = std::make_shared<std::optional<T>>();
    QCoro::connect(std::move(task), relay.get(), [relay, result](T value) {
        *result = std::move(value);
        Q_EMIT relay->done();
    });
    if (!*result)
        co_await qCoro(relay.get(), &TaskRelay::done, limit);
    co_return *result;
}

} // namespace zelto
