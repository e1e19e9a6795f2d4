#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include "core/one_shot.h"
#include "services/write_problems.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace zelto {

class CoreClock;
class CoreTimer;

// The key-value preferences file. Reads answer from memory; writes change memory at once and
// reach the disk through one ordered background writer, always as a whole new file renamed
// over the old one, so a crash leaves either the previous or the new contents. A write that
// fails keeps the changes to be written again: later, each time after a longer wait, and at
// the latest when the preferences are closed.
class Preferences : public QObject {
    Q_OBJECT
public:
    // `clock` times the retries of failed writes; the real one when none is given.
    explicit Preferences(QString filePath, QObject *parent = nullptr, CoreClock *clock = nullptr);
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

    // Completes once everything changed so far is on disk, or once writing it has failed; a
    // failure is told through `writeFailed` and the changes are kept to be written again.
    QCoro::Task<> flushed();
    // Some change is not on disk yet: its write is still to come, or failed.
    bool unsaved() const { return m_written < m_changed; }
    // Writes what is not on disk yet before answering, on the calling thread; false when it
    // could not. For the end of the program, where no later try will come.
    bool writePendingNow();

Q_SIGNALS:
    // A write failed, told once until a write succeeds again; the text is fit to show.
    void writeFailed(const QString &message);

private:
    QCoro::Task<> put(const QString &key, const QJsonValue &value);
    void removeStaleTemporaries() const;
    void scheduleWrite();
    void writeNow();
    void writeEnded(quint64 generation, std::optional<WriteFailure> failure,
                    bool tellAndRetry = true);
    static std::optional<WriteFailure> writeFile(const QString &path, const QByteArray &bytes);

    QString m_path;
    CoreClock *m_clock;
    QJsonObject m_values;
    quint64 m_changed = 0;
    quint64 m_written = 0;
    // The newest change whose write has ended, whatever its outcome.
    quint64 m_attempted = 0;
    // The newest change handed to the writer.
    quint64 m_submitted = 0;
    bool m_writeScheduled = false;
    int m_failures = 0;
    bool m_failing = false;
    bool m_retryPending = false;
    std::unique_ptr<CoreTimer> m_retry;
    // The last write handed to the writer, with the change it carries.
    QFuture<std::optional<WriteFailure>> m_lastWrite;
    QThreadPool m_writer;
    // Callers waiting for their change to reach the disk, by the change they wait for.
    QList<std::pair<quint64, std::weak_ptr<OneShot>>> m_waiters;
};

} // namespace zelto
