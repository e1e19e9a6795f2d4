#pragma once

#include "models/secret_mask.h"
#include "services/http_transport.h"

#include <QString>

#include <stdexcept>

namespace zelto {

// A list load that failed; the message is fit to show after "Could not load: ".
class LoadError : public std::runtime_error {
public:
    // Messages may quote the address that failed; accounts in it never reach the screen.
    explicit LoadError(const QString &message)
        : std::runtime_error(maskSecrets(message).toStdString()), m_message(maskSecrets(message)) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A load ended because its source no longer wants it; screens drop it without a message.
class LoadCancelled : public LoadError {
public:
    LoadCancelled() : LoadError(httpFailureText(HttpFailure::Cancelled)) {}
};

// Why a list load ended at one of the readers' bounds (ReadLimits); each fits after
// "Could not load: " and is translated where it is shown.
inline constexpr char kLineTooLong[] =
    QT_TRANSLATE_NOOP("zelto", "The playlist has a line longer than 1 MiB");
inline constexpr char kEntryTooLarge[] =
    QT_TRANSLATE_NOOP("zelto", "The list has an entry larger than 16 MiB");
inline constexpr char kTooManyEntries[] =
    QT_TRANSLATE_NOOP("zelto", "The list has more than 5,000,000 entries");

} // namespace zelto
