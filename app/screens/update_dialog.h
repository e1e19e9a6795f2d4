#pragma once

#include "screens/navigator.h"
#include "services/updater.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zelto {

// Opens an update's download in the system browser. Only web addresses are opened, since the
// address comes from the update feed; gives whether it was handed to the browser.
bool openUpdateDownload(const QString &url);

// The dialog that tells about a newer version: its notes, "Later" and "DOWNLOAD UPDATE".
class UpdateDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showUpdateDialog")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)

public:
    UpdateDialog(UpdateInfo info, Navigator *navigator, QObject *parent = nullptr);

    static QUrl viewUrl();

    QString version() const { return m_info.version; }
    QString notes() const { return m_info.notes; }
    QString url() const { return m_info.url; }

    Q_INVOKABLE void later();
    // Opens the download and leaves the dialog open; an address that is not a web address
    // is refused with a short message.
    Q_INVOKABLE bool download();

private:
    UpdateInfo m_info;
    QPointer<Navigator> m_navigator;
};

// Lets the update notice at the top of the dashboard open the download.
class UpdateLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE bool open(zelto::Navigator *navigator, const QString &url);
};

// Shows the dialog for `info` and completes when it is closed. Pass a named UpdateInfo: g++ 12
// destroys a braced temporary inside a co_await expression twice.
QCoro::Task<> showUpdateDialog(Navigator *navigator, UpdateInfo info);

} // namespace zelto
