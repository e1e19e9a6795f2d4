#pragma once

#include "screens/navigator.h"

#include <QStringList>

namespace zelto::test {

// A navigator for screen tests without a window: it keeps what was opened and every short
// message, and tests close pages by hand to resume the screen that waits for them.
class RecordingNavigator : public Navigator {
    Q_OBJECT
public:
    struct Opened {
        QPointer<QObject> screen;
        QUrl view;
        Kind kind;
    };

    explicit RecordingNavigator(QObject *parent = nullptr) : Navigator(parent) {
        connect(this, &Navigator::opened, this,
                [this](QObject *screen, const QUrl &view, Kind kind) {
                    openedLog.append({screen, view, kind});
                });
    }

    void showMessage(const QString &text, int ms = kMessageMs) override {
        messages.append(text);
        durations.append(ms);
        Navigator::showMessage(text, ms);
    }

    QList<Opened> openedLog;
    QStringList messages;
    QList<int> durations;
};

} // namespace zelto::test
