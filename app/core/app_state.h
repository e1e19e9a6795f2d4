#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelto {

// The two values the whole application observes: the interface language and the restart
// counter that replaces the gate (and every page above it) when raised.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
    Q_PROPERTY(int restart READ restart NOTIFY restartChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY langChanged)

public:
    static AppState *instance();
    static AppState *create(QQmlEngine *, QJSEngine *);

    QString lang() const { return m_lang; }
    void setLang(const QString &code);
    bool rightToLeft() const { return m_lang == QLatin1String("ar"); }

    int restart() const { return m_restart; }
    // Raised after the caller has closed every page above the first one.
    Q_INVOKABLE void raiseRestart();

Q_SIGNALS:
    void langChanged();
    void restartChanged();

private:
    explicit AppState(QObject *parent = nullptr);

    QString m_lang = QStringLiteral("en");
    int m_restart = 0;
};

inline QString appLang() {
    return AppState::instance()->lang();
}

} // namespace zelto
