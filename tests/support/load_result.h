#pragma once

#include "services/load_error.h"
#include "support/await_or.h"

#include <QCoroTask>

#include <optional>
#include <variant>

namespace zelto::test {

// Drives a source operation to its end from a test, waiting at most `bound`: its value, or the
// LoadError's message. The error is caught inside, so that a test compares its message like
// any value.
template <typename T>
std::variant<T, QString> outcome(QCoro::Task<T> task,
                                 std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<std::variant<T, QString>> {
        try {
            T value = co_await std::move(inner);
            co_return std::variant<T, QString>(std::move(value));
        } catch (const LoadError &error) {
            co_return std::variant<T, QString>(error.message());
        }
    };
    return awaitOr(caught(std::move(task)), bound, "the source operation");
}

// The error message of a task without a value, or none when it succeeded.
inline std::optional<QString> failure(QCoro::Task<> task,
                                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    auto caught = [](QCoro::Task<> inner) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(inner);
        } catch (const LoadError &error) {
            co_return error.message();
        }
        co_return std::nullopt;
    };
    return awaitOr(caught(std::move(task)), bound, "the source operation");
}

// The records as one compact JSON object per line, as a readable whole to compare.
template <typename List> QByteArray jsonLines(const List &records) {
    QByteArray out;
    for (const auto &record : records)
        out += record.toJson() + '\n';
    return out;
}

} // namespace zelto::test
