#pragma once

#include "core/serial_queue.h"
#include "platform/secret_store.h"

#include <QSet>

#include <memory>

namespace zelto {

// Secure store on QtKeychain. QtKeychain cannot enumerate entries, so the names of the
// entries are kept in one more entry of the same service, which makes "read all" possible.
// Every operation reads that index, changes it and writes it back across several waits, so the
// operations on one service, from every instance in the process, run one at a time.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("zeltoplayer"));

    QCoro::Task<std::optional<QHash<QString, QString>>> readAll() override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QCoro::Task<bool> removeAll() override;

    static QString indexKey();

private:
    QCoro::Task<std::optional<QSet<QString>>> readIndex();
    QCoro::Task<bool> writeIndex(const QSet<QString> &keys);

    QString m_service;
    std::shared_ptr<SerialQueue> m_turns;
};

} // namespace zelto
