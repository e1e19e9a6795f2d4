#include "screens/navigator.h"

#include <QCoroSignal>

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
    const quint64 serial = ++m_serial;
    screen->setParent(this);
    screen->setProperty("navigatorKind", QVariant::fromValue(kind));
    m_entries.append({screen, serial});
    Q_EMIT opened(screen, view, kind);
    Q_EMIT depthChanged();

    QPointer<Navigator> self(this);
    while (self && !m_results.contains(serial)) {
        const quint64 done = co_await qCoro(this, &Navigator::entryClosed);
        if (done == serial)
            break;
    }
    if (!self)
        co_return QVariant();
    co_return m_results.take(serial);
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
        const QVariant value = m_entries.size() == index ? result : QVariant();
        m_results.insert(entry.serial, value);
        Q_EMIT closed(entry.screen, value);
        Q_EMIT depthChanged();
        if (entry.screen)
            entry.screen->deleteLater();
        Q_EMIT entryClosed(entry.serial);
    }
}

void Navigator::showMessage(const QString &text, int ms) {
    Q_EMIT message(text, ms);
}

} // namespace zelto
