#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

// Movie and series metadata (poster, backdrop, year, running time, genres, overview, cast),
// looked up by the vendor's service. Answers, including "nothing found", are kept for the run.
class Tmdb {
public:
    Tmdb() = delete;

    // The service's record for the title, or none; never fails towards the caller.
    static QCoro::Task<std::optional<QJsonObject>> fetch(QString title, bool series,
                                                         std::optional<QString> year);
    // Why the last lookup gave none.
    static QString lastError();

    static QString _key(const QString &title, bool series, const std::optional<QString> &year);

    static std::chrono::milliseconds timeLimit();
    static void setTimeLimit(std::chrono::milliseconds limit);
};

} // namespace zelto
