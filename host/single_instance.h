#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zelto::host {

// One running player per user: the first start listens on a local socket in a folder only the
// user can enter; a later start finds it, asks it to come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Forwarded, Failed };

    // `folder` is made private to the user when needed; the socket lies inside it.
    explicit SingleInstance(QString folder, QObject *parent = nullptr);

    // Becomes the running instance, or hands the start over to the one already running.
    // Failed: the folder or socket is not the user's own, or nothing can listen; the caller
    // then runs on its own rather than not at all.
    Role start();

    QString socketPath() const;
    // The folder of the socket under the user's runtime folder.
    static QString defaultFolder();
    // Whether `path` is a socket owned by this user in a folder nobody else can enter.
    static bool ownedByUser(const QString &path);

Q_SIGNALS:
    // Another start asked this one to show its window.
    void activationRequested();

private:
    bool forward();
    void accept();

    QString m_folder;
    QLocalServer m_server;
};

} // namespace zelto::host
