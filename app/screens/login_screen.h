#pragma once

#include "models/profile.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelto {

// Where a playlist is added. The gate shows it when there is no profile yet (no way back)
// or when the user asked to add one (a way back to the dashboard).
class LoginScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the gate")
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY canCancelChanged)

public:
    explicit LoginScreen(bool canCancel, QObject *parent = nullptr);

    bool canCancel() const { return m_canCancel; }
    void setCanCancel(bool canCancel);

    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void done(const zelto::Profile &profile);
    void cancelled();
    void canCancelChanged();

private:
    bool m_canCancel;
};

} // namespace zelto
