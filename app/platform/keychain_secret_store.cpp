#include "platform/keychain_secret_store.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <qt6keychain/keychain.h>

#include <algorithm>

namespace zelto {

namespace {

struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

template <typename JobType> QCoro::Task<JobResult> runJob(JobType *job) {
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    JobResult result{job->error(), QString()};
    if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>)
        result.text = job->textData();
    job->deleteLater();
    co_return result;
}

QCoro::Task<JobResult> readEntry(QString service, QString key) {
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    co_return co_await runJob(job);
}

QCoro::Task<bool> writeEntry(QString service, QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(value);
    const auto result = co_await runJob(job);
    co_return result.error == QKeychain::NoError;
}

QCoro::Task<bool> deleteEntry(QString service, QString key) {
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    const auto result = co_await runJob(job);
    co_return result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound;
}

// One queue per service name, so that two stores opened on the same service cannot lose each
// other's index changes either.
std::shared_ptr<SerialQueue> turnsFor(const QString &service) {
    static QHash<QString, std::weak_ptr<SerialQueue>> queues;
    std::shared_ptr<SerialQueue> queue = queues.value(service).lock();
    if (!queue) {
        queue = std::make_shared<SerialQueue>();
        queues.insert(service, queue);
    }
    return queue;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)), m_turns(turnsFor(m_service)) {}

QString KeychainSecretStore::indexKey() {
    return QStringLiteral("__entries__");
}

QCoro::Task<std::optional<QSet<QString>>> KeychainSecretStore::readIndex() {
    const QString key = indexKey();
    const auto result = co_await readEntry(m_service, key);
    if (result.error == QKeychain::EntryNotFound)
        co_return QSet<QString>{};
    if (result.error != QKeychain::NoError)
        co_return std::nullopt;
    QSet<QString> keys;
    const auto array = QJsonDocument::fromJson(result.text.toUtf8()).array();
    for (const auto &value : array) {
        if (value.isString())
            keys.insert(value.toString());
    }
    co_return keys;
}

QCoro::Task<bool> KeychainSecretStore::writeIndex(const QSet<QString> &keys) {
    const QString key = indexKey();
    if (keys.isEmpty())
        co_return co_await deleteEntry(m_service, key);
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    const QByteArray json =
        QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(json);
    co_return co_await writeEntry(m_service, key, text);
}

QCoro::Task<std::optional<QHash<QString, QString>>> KeychainSecretStore::readAll() {
    const std::shared_ptr<SerialQueue> turns = m_turns;
    const SerialQueue::Turn turn = co_await turns->acquire();
    const auto index = co_await readIndex();
    if (!index)
        co_return std::nullopt;
    QHash<QString, QString> entries;
    for (const QString &key : *index) {
        const auto result = co_await readEntry(m_service, key);
        if (result.error == QKeychain::NoError)
            entries.insert(key, result.text);
        else if (result.error != QKeychain::EntryNotFound)
            co_return std::nullopt;
    }
    co_return entries;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
    const std::shared_ptr<SerialQueue> turns = m_turns;
    const SerialQueue::Turn turn = co_await turns->acquire();
    if (!co_await writeEntry(m_service, key, value))
        co_return false;
    auto index = co_await readIndex();
    if (!index)
        co_return false;
    if (index->contains(key))
        co_return true;
    index->insert(key);
    co_return co_await writeIndex(*index);
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key) {
    const std::shared_ptr<SerialQueue> turns = m_turns;
    const SerialQueue::Turn turn = co_await turns->acquire();
    if (!co_await deleteEntry(m_service, key))
        co_return false;
    auto index = co_await readIndex();
    if (!index)
        co_return false;
    if (!index->remove(key))
        co_return true;
    co_return co_await writeIndex(*index);
}

QCoro::Task<bool> KeychainSecretStore::removeAll() {
    const std::shared_ptr<SerialQueue> turns = m_turns;
    const SerialQueue::Turn turn = co_await turns->acquire();
    const auto index = co_await readIndex();
    if (!index)
        co_return false;
    bool ok = true;
    for (const QString &entry : *index) {
        const bool removed = co_await deleteEntry(m_service, entry);
        ok = removed && ok;
    }
    const QString key = indexKey();
    const bool indexGone = co_await deleteEntry(m_service, key);
    co_return indexGone &&ok;
}

} // namespace zelto
