#pragma once

#include "models/profile.h"
#include "services/source.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zelto {

class CoreClock;
class CoreTimer;
class Navigator;

// Where a playlist is added: a welcome view (sign-in choices, the demo, and the panel for
// attaching playlists from another device) and a form for one Xtream account or M3U link.
// The gate shows it when there is no profile (no way back) or when the user asked to add one.
class LoginScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the gate")
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(bool xtreamMode READ xtreamMode WRITE setXtreamMode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool formShown READ formShown NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool showError READ showError NOTIFY changed)
    Q_PROPERTY(bool hasProfiles READ hasProfiles NOTIFY changed)
    Q_PROPERTY(bool showBack READ showBack NOTIFY changed)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString deviceKey READ deviceKey NOTIFY changed)
    Q_PROPERTY(bool keyMismatch READ keyMismatch NOTIFY changed)
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString playlistPage READ playlistPage CONSTANT)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(QString server MEMBER m_server NOTIFY fieldsChanged)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString link MEMBER m_link NOTIFY fieldsChanged)

public:
    // `clock` runs the polling for attached playlists; the real one when none is given.
    explicit LoginScreen(bool canCancel, Navigator *navigator = nullptr, QObject *parent = nullptr,
                         CoreClock *clock = nullptr);
    ~LoginScreen() override;

    static std::chrono::milliseconds pollInterval();
    static void setPollInterval(std::chrono::milliseconds interval);
    // The remote-playlist sync each poll runs; the service's own when none is set.
    using SyncOperation = std::function<QCoro::Task<int>()>;
    static void setSyncOperation(SyncOperation operation);

    bool canCancel() const { return m_canCancel; }
    void setCanCancel(bool canCancel);
    bool xtreamMode() const { return m_xtreamMode; }
    void setXtreamMode(bool xtream);
    bool busy() const { return m_busy; }
    bool formShown() const { return m_formShown; }
    QString error() const { return m_error; }
    // The error shows on the form, and on the welcome view only while no profile exists.
    bool showError() const { return !m_error.isEmpty() && (m_formShown || !hasProfiles()); }
    bool hasProfiles() const;
    bool showBack() const { return m_formShown || m_canCancel; }
    QString deviceId() const { return m_deviceId; }
    QString deviceKey() const { return m_deviceKey; }
    bool keyMismatch() const;
    // What the QR code encodes: the playlist page for this device; empty without a device ID.
    QString qrText() const;
    QString goToLine() const;
    // The playlist page address without its scheme, for the line that leads users there.
    QString playlistPage() const;

    void setFields(const QString &name, const QString &server, const QString &username,
                   const QString &password, const QString &link);

    Q_INVOKABLE void openForm(bool xtream);
    // The back arrow: from the form to the welcome view, else out of the screen; a sign-in
    // in progress is dropped without a word.
    Q_INVOKABLE void back();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void save() { _save(); }
    Q_INVOKABLE void startDemo() { _demo(); }
    Q_INVOKABLE void copy(const QString &value);

    QCoro::Task<> _save();
    QCoro::Task<> _demo();
    QCoro::Task<> poll();

Q_SIGNALS:
    void done(const zelto::Profile &profile);
    void cancelled();
    void changed();
    void fieldsChanged();

private:
    QCoro::Task<> readDevice();
    // Ends the sign-in in progress, if any, as if it had never started.
    void dropAttempt();
    // Runs one save or demo: busy while it lasts, its profile added and handed on, or its
    // failure shown.
    QCoro::Task<> settle(QCoro::Task<Profile> making);
    QCoro::Task<Profile> profileFromForm();
    QCoro::Task<Profile> demoProfile();

    bool m_canCancel;
    QPointer<Navigator> m_navigator;
    bool m_xtreamMode = true;
    bool m_busy = false;
    bool m_formShown = false;
    bool m_polling = false;
    QString m_error;
    QString m_deviceId;
    QString m_deviceKey;
    QString m_name, m_server, m_username, m_password, m_link;
    std::unique_ptr<CoreTimer> m_poll;
    // The loads of the sign-in in progress, and which one it is: leaving the form ends it,
    // and what an earlier one brings back is dropped.
    LoadScope m_attempt;
    quint64 m_attempts = 0;
};

} // namespace zelto
