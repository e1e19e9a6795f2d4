#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include "core/one_shot.h"

#include <memory>

namespace zelto {

// The key-value preferences file. Reads answer from memory; writes change memory at once and
// reach the disk through one ordered background writer, always as a whole new file renamed
// over the old one, so a crash leaves either the previous or the new contents.
class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(QString filePath, QObject *parent = nullptr);
    ~Preferences() override;

    // Loads the file. An unreadable file is moved aside (nothing is lost) and the store
    // starts empty; the answer says whether that happened.
    bool load();

    QString filePath() const { return m_path; }
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }

    QString getString(const QString &key, const QString &fallback = QString()) const;
    bool getBool(const QString &key, bool fallback = false) const;
    double getDouble(const QString &key, double fallback = 0.0) const;
    QStringList getStringList(const QString &key) const;

    QCoro::Task<> setString(const QString &key, const QString &value);
    QCoro::Task<> setBool(const QString &key, bool value);
    QCoro::Task<> setDouble(const QString &key, double value);
    QCoro::Task<> setStringList(const QString &key, const QStringList &value);
    QCoro::Task<> remove(const QString &key);
    QCoro::Task<> clear();

    // Completes once everything changed so far is on disk.
    QCoro::Task<> flushed();

private:
    QCoro::Task<> put(const QString &key, const QJsonValue &value);
    void removeStaleTemporaries() const;
    void scheduleWrite();
    void writeNow();

    QString m_path;
    QJsonObject m_values;
    quint64 m_changed = 0;
    quint64 m_written = 0;
    bool m_writeScheduled = false;
    QThreadPool m_writer;
    // Callers waiting for their change to reach the disk, by the change they wait for.
    QList<std::pair<quint64, std::weak_ptr<OneShot>>> m_waiters;
};

} // namespace zelto
