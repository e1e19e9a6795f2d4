#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

// A newer version offered by the update feed, with the download for this platform.
struct UpdateInfo {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString notes MEMBER notes)
public:
    QString version;
    QString url;
    QString notes;

    friend bool operator==(const UpdateInfo &, const UpdateInfo &) = default;
};

// Asks the vendor's update feed whether a newer version exists. Nothing is remembered between
// checks.
class Updater {
public:
    Updater() = delete;

    // The offer when the feed names a newer version with a download for this platform, else
    // none; never fails towards the caller.
    static QCoro::Task<std::optional<UpdateInfo>> check();
    // What the dashboard and the settings screen call.
    static QCoro::Task<std::optional<UpdateInfo>> best();
    // Compares the first three dotted numbers; anything that is not a number counts as 0.
    static bool _newer(const QString &offered, const QString &installed);
    // The feed member naming this platform's download: the Windows installer on Windows.
    static QString downloadMember();

    static std::chrono::milliseconds timeLimit();
    static void setTimeLimit(std::chrono::milliseconds limit);
};

} // namespace zelto

Q_DECLARE_METATYPE(zelto::UpdateInfo)
