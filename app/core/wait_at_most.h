#pragma once

#include "core/one_shot.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace zelto {

// Waits for `task` at most `limit`. After a time-out the task still runs to its end; only its
// result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> waitAtMost(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto done = std::make_shared<OneShot>();
    auto result = std::make_shared<std::optional<T>>();
    QCoro::connect(std::move(task), done.get(), [done, result](T value) {
        *result = std::move(value);
        done->fire();
    });
    co_await waitFor(done, limit);
    co_return *result;
}

} // namespace zelto
