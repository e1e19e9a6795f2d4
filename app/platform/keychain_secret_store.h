#pragma once

#include "platform/secret_store.h"

#include <QSet>

namespace zelto {

// Secure store on QtKeychain. QtKeychain cannot enumerate entries, so the names of the
// entries are kept in one more entry of the same service, which makes "read all" possible.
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
};

} // namespace zelto
