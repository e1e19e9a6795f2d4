#include "services/preferences.h"

#include "core/core_clock.h"
#include "services/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent>

namespace zelto {

namespace {

// The outcome of a write that has ended: none when it succeeded.
std::optional<WriteFailure> outcomeOf(const QFuture<std::optional<WriteFailure>> &write) {
    try {
        if (write.isFinished() && !write.isCanceled())
            return write.result();
    } catch (...) {
        // A writer that threw wrote nothing for certain.
    }
    return WriteFailure::notWritable;
}

} // namespace

Preferences::Preferences(QString filePath, QObject *parent, CoreClock *clock)
    : QObject(parent), m_path(std::move(filePath)), m_clock(clock ? clock : &CoreClock::system()) {
    // One thread keeps the writes in the order they were made.
    m_writer.setMaxThreadCount(1);
}

Preferences::~Preferences() {
    // The last chance for changes whose write failed or has not run yet.
    if (!writePendingNow())
        qWarning("Preferences: the last changes could not be written");
    WriteProblems::instance().recovered(this);
    for (const auto &waiter : std::as_const(m_waiters)) {
        if (auto shot = waiter.second.lock())
            shot->fire();
    }
}

bool Preferences::writePendingNow() {
    m_writer.waitForDone();
    m_retryPending = false;
    m_retry.reset();
    // The outcome of the last write may not have been handed back yet.
    if (m_submitted == m_changed && m_lastWrite.isValid() && !outcomeOf(m_lastWrite)) {
        m_writeScheduled = false;
        m_written = m_attempted = m_changed;
        return true;
    }
    if (!unsaved()) {
        m_writeScheduled = false;
        return true;
    }
    m_writeScheduled = false;
    const quint64 generation = m_changed;
    m_submitted = generation;
    // The outcome of this write is the one that counts from now on.
    m_lastWrite = {};
    const std::optional<WriteFailure> failure =
        writeFile(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Compact));
    // Nobody is left to tell, and no later try will come.
    writeEnded(generation, failure, false);
    return !failure;
}

std::optional<WriteFailure> Preferences::writeFile(const QString &path, const QByteArray &bytes) {
    makePrivateDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const auto fail = [&file, &path] {
        const WriteFailure why = writeFailureOf(file, path);
        file.cancelWriting();
        return why;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // The temporary file is closed to others before a byte of it is written.
    if (!file.setPermissions(kPrivateFile))
        return fail();
    // Flushed before the commit: a commit whose buffered bytes find the disk full may still
    // report success and leave an empty file in place of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return fail();
    return std::nullopt;
}

bool Preferences::load() {
    m_values = QJsonObject();
    removeStaleTemporaries();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return true;
        }
    }
    const QString aside = m_path + QStringLiteral(".unreadable-") +
                          QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(m_path, aside))
        QFile::copy(m_path, aside);
    QFile::setPermissions(aside, kPrivateFile);
    return false;
}

void Preferences::removeStaleTemporaries() const {
    // A write cut off by a crash leaves its temporary file ("prefs.json.AbC123") behind.
    const QFileInfo info(m_path);
    static const QRegularExpression pattern(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDir dir = info.absoluteDir();
    const QStringList candidates =
        dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : candidates) {
        if (pattern.match(QStringView(name).mid(info.fileName().size())).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

QString Preferences::getString(const QString &key, const QString &fallback) const {
    const QJsonValue value = m_values.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool Preferences::getBool(const QString &key, bool fallback) const {
    const QJsonValue value = m_values.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double Preferences::getDouble(const QString &key, double fallback) const {
    const QJsonValue value = m_values.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

QStringList Preferences::getStringList(const QString &key) const {
    QStringList out;
    const QJsonValue value = m_values.value(key);
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const auto &item : array) {
        if (item.isString())
            out.append(item.toString());
    }
    return out;
}

QCoro::Task<> Preferences::setString(const QString &key, const QString &value) {
    return put(key, value);
}

QCoro::Task<> Preferences::setBool(const QString &key, bool value) {
    return put(key, value);
}

QCoro::Task<> Preferences::setDouble(const QString &key, double value) {
    return put(key, value);
}

QCoro::Task<> Preferences::setStringList(const QString &key, const QStringList &value) {
    return put(key, QJsonArray::fromStringList(value));
}

QCoro::Task<> Preferences::remove(const QString &key) {
    if (m_values.contains(key)) {
        m_values.remove(key);
        ++m_changed;
        scheduleWrite();
    }
    return flushed();
}

QCoro::Task<> Preferences::clear() {
    if (!m_values.isEmpty()) {
        m_values = QJsonObject();
        ++m_changed;
        scheduleWrite();
    }
    return flushed();
}

QCoro::Task<> Preferences::put(const QString &key, const QJsonValue &value) {
    if (m_values.value(key) != value) {
        m_values.insert(key, value);
        ++m_changed;
        scheduleWrite();
    }
    return flushed();
}

QCoro::Task<> Preferences::flushed() {
    if (m_attempted >= m_changed)
        co_return;
    auto shot = std::make_shared<OneShot>();
    m_waiters.append({m_changed, shot});
    co_await waitFor(shot);
}

void Preferences::scheduleWrite() {
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    // A new change is written now; a retry still waiting is taken over by this write.
    m_retryPending = false;
    m_retry.reset();
    // Changes made in one turn of the event loop reach the disk in one write.
    QTimer::singleShot(0, this, [this] {
        if (m_writeScheduled)
            writeNow();
    });
}

void Preferences::writeNow() {
    m_writeScheduled = false;
    const quint64 generation = m_changed;
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Compact);
    m_submitted = generation;
    m_lastWrite =
        QtConcurrent::run(&m_writer, [path = m_path, bytes] { return writeFile(path, bytes); });
    // Runs on every outcome, also when the writer threw, so that no waiter is left hanging.
    m_lastWrite.then(this, [this, generation](QFuture<std::optional<WriteFailure>> done) {
        writeEnded(generation, outcomeOf(done));
    });
}

void Preferences::writeEnded(quint64 generation, std::optional<WriteFailure> failure,
                             bool tellAndRetry) {
    m_attempted = std::max(m_attempted, generation);
    if (!failure) {
        m_written = std::max(m_written, generation);
        m_failures = 0;
        if (m_failing) {
            m_failing = false;
            WriteProblems::instance().recovered(this);
        }
    } else if (generation >= m_submitted && tellAndRetry) {
        // The newest write failed: its changes stay unsaved and are tried again later.
        ++m_failures;
        if (!m_failing) {
            m_failing = true;
            Q_EMIT writeFailed(writeFailureText(*failure));
            WriteProblems::instance().failed(this, *failure);
        }
        if (!m_retryPending && !m_writeScheduled) {
            m_retryPending = true;
            m_retry = m_clock->after(writeRetryDelay(m_failures), [this] {
                m_retryPending = false;
                // Written from the event loop: a write that ends at once answers right away,
                // and its answer may start the next timer while this one is still firing.
                QTimer::singleShot(0, this, [this] {
                    if (unsaved() && !m_writeScheduled && !m_retryPending)
                        writeNow();
                });
            });
        }
    }
    // Waiters are released once their change's write has ended, also when it failed: the
    // failure was told, and nobody waits for a disk that may never come back.
    for (qsizetype i = m_waiters.size() - 1; i >= 0; --i) {
        if (m_waiters[i].first <= m_attempted) {
            if (auto shot = m_waiters[i].second.lock())
                shot->fire();
            m_waiters.removeAt(i);
        }
    }
}

} // namespace zelto
