#pragma once

#include "services/load_error.h"

#include <QCoroTask>

#include <optional>
#include <variant>

namespace zelto::test {

// Drives a source operation to its end from a test: its value, or the LoadError's message.
// QCoro::waitFor never returns from a task that throws, so the error is caught inside.
template <typename T> std::variant<T, QString> outcome(QCoro::Task<T> task) {
    auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<std::variant<T, QString>> {
        try {
            T value = co_await std::move(inner);
            co_return std::variant<T, QString>(std::move(value));
        } catch (const LoadError &error) {
            co_return std::variant<T, QString>(error.message());
        }
    };
    return QCoro::waitFor(caught(std::move(task)));
}

// The error message of a task without a value, or none when it succeeded.
inline std::optional<QString> failure(QCoro::Task<> task) {
    auto caught = [](QCoro::Task<> inner) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(inner);
        } catch (const LoadError &error) {
            co_return error.message();
        }
        co_return std::nullopt;
    };
    return QCoro::waitFor(caught(std::move(task)));
}

// The records as one compact JSON object per line, as a readable whole to compare.
template <typename List> QByteArray jsonLines(const List &records) {
    QByteArray out;
    for (const auto &record : records)
        out += record.toJson() + '\n';
    return out;
}

} // namespace zelto::test
