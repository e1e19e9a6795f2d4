#pragma once

#include "support/http_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zelto::devpanel {

// The vendor's playlist page and what it keeps: per device, the key it is bound to and the
// playlists attached to it, which the device's next "pl_sync" returns. Kept in memory only.
class PlaylistDesk {
public:
    struct Playlist {
        int id = 0;
        QString name;
        QString type; // "xtream" or "m3u"
        QString server;
        QString user;
        QString pass;
        QString m3u;
    };

    // Limits that keep a page left open to the network from growing without end.
    static constexpr int kMaxDevices = 1000;
    static constexpr int kMaxPlaylistsPerDevice = 50;
    static constexpr int kMaxFieldLength = 2048;

    // The "pl_sync" record for a device: its playlists, or a refusal ("KEY_MISMATCH" when the
    // device is bound to another key).
    QJsonObject sync(const QString &mac, const QString &key);
    // Detaches every playlist of the device and frees its key.
    void forget(const QString &mac);
    QList<Playlist> playlists(const QString &mac) const;

    // GET shows the form; POST attaches, removes or lists, then shows the form again.
    test::Response page(const test::Request &request);

private:
    struct Device {
        QString key;
        QList<Playlist> playlists;
    };
    struct Outcome {
        QString message;
        bool ok = false;
        bool showList = false;
    };

    Outcome handle(const QUrlQuery &form);
    QString render(const QString &mac, const QString &key, const Outcome &outcome) const;

    QHash<QString, Device> m_devices;
    int m_nextId = 1;
};

} // namespace zelto::devpanel
