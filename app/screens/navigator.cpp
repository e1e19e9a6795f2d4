/*
 * Keeps the stack of open screens and makes each opening a coroutine that finishes when its screen
 * is closed. The three openers differ only in the kind they pass to open(), which stacks an entry,
 * announces it and waits; close(), closeTop() and resetToFirst() end in closeFrom(), which stores
 * the result and fires the one-shot that open() waits for.
 */
#include "screens/navigator.h"

namespace zelto {

Navigator::Navigator(QObject *parent) : QObject(parent) {}

QCoro::Task<QVariant> Navigator::push(QObject *screen, QUrl view) {
    return open(screen, std::move(view), Kind::Page);
}

QCoro::Task<QVariant> Navigator::showDialog(QObject *screen, QUrl view) {
    return open(screen, std::move(view), Kind::Dialog);
}

QCoro::Task<QVariant> Navigator::showSheet(QObject *screen, QUrl view) {
    return open(screen, std::move(view), Kind::Sheet);
}

QCoro::Task<QVariant> Navigator::open(QObject *screen, QUrl view, Kind kind) {
    screen->setParent(this);
    screen->setProperty("navigatorKind", QVariant::fromValue(kind));
    // The entry leaves the list on close, so this copy shares the one-shot and the result with it
    // and can still read them after the wait.
    const Entry entry{screen, std::make_shared<OneShot>(), std::make_shared<QVariant>()};
    m_entries.append(entry);
    Q_EMIT opened(screen, view, kind);
    Q_EMIT depthChanged();
    co_await waitFor(entry.closed);
    co_return *entry.result;
}

QObject *Navigator::top() const {
    return m_entries.isEmpty() ? nullptr : m_entries.constLast().screen.data();
}

Navigator::Kind Navigator::topKind() const {
    const QObject *screen = top();
    return screen ? screen->property("navigatorKind").value<Kind>() : Kind::Page;
}

void Navigator::close(QObject *screen, const QVariant &result) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].screen == screen) {
            closeFrom(i, result);
            return;
        }
    }
}

bool Navigator::closeTop(const QVariant &result) {
    if (m_entries.isEmpty())
        return false;
    closeFrom(m_entries.size() - 1, result);
    return true;
}

void Navigator::resetToFirst() {
    if (!m_entries.isEmpty())
        closeFrom(0, QVariant());
}

void Navigator::closeFrom(qsizetype index, const QVariant &result) {
    // Whatever was opened above the closed screen goes with it, topmost first.
    while (m_entries.size() > index) {
        const Entry entry = m_entries.takeLast();
        // Only the lowest entry gets the result: closing index 1 of three completes the third with
        // a null value and the second with `result`.
        if (m_entries.size() == index)
            *entry.result = result;
        Q_EMIT closed(entry.screen, *entry.result);
        Q_EMIT depthChanged();
        if (entry.screen)
            entry.screen->deleteLater();
        // Fired last, when the result is stored and the entry is off the stack.
        entry.closed->fire();
    }
}

void Navigator::showMessage(const QString &text, int ms) {
    Q_EMIT message(text, ms);
}

} // namespace zelto
