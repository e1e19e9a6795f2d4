#include "services/preferences.h"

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

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent), m_path(std::move(filePath)) {
    // One thread keeps the writes in the order they were made.
    m_writer.setMaxThreadCount(1);
}

Preferences::~Preferences() {
    if (m_writeScheduled)
        writeNow();
    m_writer.waitForDone();
    for (const auto &waiter : std::as_const(m_waiters)) {
        if (auto shot = waiter.second.lock())
            shot->fire();
    }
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
    if (m_written >= m_changed)
        co_return;
    auto shot = std::make_shared<OneShot>();
    m_waiters.append({m_changed, shot});
    co_await waitFor(shot);
}

void Preferences::scheduleWrite() {
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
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
    const QString path = m_path;
    QPointer<Preferences> self(this);
    QtConcurrent::run(&m_writer, [path, bytes] {
        makePrivateDir(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The temporary file is closed to others before a byte of it is written.
        if (!file.setPermissions(kPrivateFile)) {
            file.cancelWriting();
            return false;
        }
        file.write(bytes);
        return file.commit();
    }).then(this, [self, generation](bool) {
        // A failed write leaves the previous file in place; later changes try again.
        if (!self)
            return;
        self->m_written = std::max(self->m_written, generation);
        auto &waiters = self->m_waiters;
        for (qsizetype i = waiters.size() - 1; i >= 0; --i) {
            if (waiters[i].first <= self->m_written) {
                if (auto shot = waiters[i].second.lock())
                    shot->fire();
                waiters.removeAt(i);
            }
        }
    });
}

} // namespace zelto
