#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

namespace zelto::test {

// Thrown once a bounded wait has run out and the failure is recorded: the test cannot go on
// without the value it waited for.
struct WaitExpired {
    QString what;
};

namespace detail {

template <typename T> struct AwaitState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <> struct AwaitState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// Runs the awaitable to its end and tells the waiting loop; the state is shared, so a wait that
// has given up leaves nothing dangling when the awaitable ends later.
// A temporary is moved into the coroutine, a named awaitable is awaited where it is.
template <typename T, typename Awaitable>
QCoro::Task<> drive(std::shared_ptr<AwaitState<T>> state, Awaitable awaitable) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await static_cast<Awaitable &&>(awaitable);
        else
            state->value.emplace(co_await static_cast<Awaitable &&>(awaitable));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

template <typename Awaitable> struct AwaitResult {
    using type = QCoro::detail::awaitable_return_type_t<Awaitable>;
};
template <typename T> struct AwaitResult<QCoro::Task<T>> { using type = T; };

} // namespace detail

// Waits for a coroutine, task, future or signal for at most `bound`. When the bound passes the
// test fails with the name of what it waited for, where it waited, and goes no further; an
// exception the awaited work throws comes out here instead of hanging the wait.
template <typename Awaitable>
auto awaitOr(Awaitable &&awaitable, std::chrono::milliseconds bound, const QString &what,
             std::source_location where = std::source_location::current()) ->
    typename detail::AwaitResult<std::remove_cvref_t<Awaitable>>::type {
    using T = typename detail::AwaitResult<std::remove_cvref_t<Awaitable>>::type;
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::drive<T, Awaitable>(state, std::forward<Awaitable>(awaitable));
    if (!state->done) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(bound);
        state->loop = &loop;
        while (!state->done && limit.isActive())
            loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) {
        const QString message =
            QStringLiteral("waited %1 ms for %2 and it never came").arg(bound.count()).arg(what);
        // A program that is not a test (a benchmark, a test's child) has no test to fail.
        if (!QTest::currentTestFunction())
            qFatal("%s:%u: %s", where.file_name(), unsigned(where.line()), qPrintable(message));
        QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
        throw WaitExpired{what};
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace zelto::test
