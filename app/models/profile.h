#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace zelto {

// One playlist account. Password and link are secrets: the store keeps them out of the
// plain preferences whenever the secure store works.
struct Profile {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString server MEMBER server)
    Q_PROPERTY(QString user MEMBER user)
    Q_PROPERTY(bool remote MEMBER remote)
    Q_PROPERTY(bool isXtream READ isXtream)

public:
    QString id;
    QString name;
    QString type;
    QString server;
    QString user;
    QString pass;
    QString m3u;
    bool remote = false;

    bool isXtream() const { return type == QLatin1String("xtream"); }
    bool isEmpty() const { return id.isEmpty(); }

    // Keys in a fixed order: "id", "name", "type", "server", "user", "pass", "m3u", "remote".
    QByteArray toJson() const;
    static Profile fromJson(const QJsonObject &object);

    friend bool operator==(const Profile &, const Profile &) = default;
};

// The text form of a JSON value: numbers without a needless fraction, "" for null or missing,
// arrays and objects as compact JSON. Stored records and service answers are read through it.
QString jsonText(const QJsonValue &value);

// Writes a profile list as compact JSON with each object's keys in the stored order.
QByteArray profilesToJson(const QList<Profile> &profiles);

} // namespace zelto

Q_DECLARE_METATYPE(zelto::Profile)
