#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace zelto {

// The platform's secure store for passwords and links. Every operation is asynchronous
// because the backing services (Secret Service, Credential Manager) answer over IPC.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Every entry, or nothing when the store cannot be read at all.
    virtual QCoro::Task<std::optional<QHash<QString, QString>>> readAll() = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
    virtual QCoro::Task<bool> removeAll() = 0;
};

} // namespace zelto
