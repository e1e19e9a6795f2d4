#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include "core/one_shot.h"

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace zelto {

// The window's page stack. Screens open pages, dialogs and bottom sheets through it and wait
// for their result; the QML side only mirrors what happens here, so screen logic runs (and
// is tested) without a window.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    enum class Kind { Page, Dialog, Sheet };
    Q_ENUM(Kind)

    static constexpr int kMessageMs = 4000;

    explicit Navigator(QObject *parent = nullptr);

    // Each completes with the result given when that screen is closed (null when it was
    // closed by a reset). The navigator owns the screen from here and deletes it on close.
    QCoro::Task<QVariant> push(QObject *screen, QUrl view);
    QCoro::Task<QVariant> showDialog(QObject *screen, QUrl view);
    QCoro::Task<QVariant> showSheet(QObject *screen, QUrl view);

    Q_INVOKABLE void close(QObject *screen, const QVariant &result = QVariant());
    Q_INVOKABLE bool closeTop(const QVariant &result = QVariant());
    // Closes every page, dialog and sheet above the first page.
    Q_INVOKABLE void resetToFirst();
    Q_INVOKABLE virtual void showMessage(const QString &text, int ms = kMessageMs);

    int depth() const { return int(m_entries.size()); }
    QObject *top() const;
    Kind topKind() const;

Q_SIGNALS:
    void opened(QObject *screen, const QUrl &view, zelto::Navigator::Kind kind);
    void closed(QObject *screen, const QVariant &result);
    void message(const QString &text, int ms);
    void depthChanged();

protected:
    virtual QCoro::Task<QVariant> open(QObject *screen, QUrl view, Kind kind);

private:
    struct Entry {
        QPointer<QObject> screen;
        std::shared_ptr<OneShot> closed;
        std::shared_ptr<QVariant> result;
    };
    void closeFrom(qsizetype index, const QVariant &result);

    QList<Entry> m_entries;
};

} // namespace zelto
