#pragma once

#include "models/content_item.h"
#include "models/secret_mask.h"
#include "services/http_transport.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelto {

class XtreamAccount;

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

// Network limits of provider requests; tests shorten them.
struct ProviderLimits {
    // Until a list download's answer begins, or for the whole of any other request.
    static std::chrono::milliseconds request();
    static void setRequest(std::chrono::milliseconds limit);
    // The longest silence while an answer's body arrives.
    static std::chrono::milliseconds idle();
    static void setIdle(std::chrono::milliseconds limit);
    // The most decoded bytes an answer may have.
    static qint64 maxAnswer();
    static void setMaxAnswer(qint64 bytes);
};

// The user agent every provider request carries.
inline constexpr char kUserAgent[] = "ZELTOPlayer/1.0";

// The workers that run list downloads: each blocks its thread while it waits for the network,
// so they have threads of their own, enough for every section of a profile at once, rather
// than taking the few that parsing and cache reading share.
QThreadPool &downloadPool();

// Where every screen gets content from. List operations run asynchronously and throw
// LoadError when they fail; URL operations never fail and never touch the network.
class Source : public std::enable_shared_from_this<Source> {
public:
    Source();
    virtual ~Source();
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Ends every load of this source in flight: each fails with LoadCancelled within a fraction
    // of a second. Loads started afterwards run normally.
    virtual void cancelLoads();
    // The flag of the loads that start now; set by cancelLoads().
    CancelFlag loadCancel() const { return m_cancel; }

    virtual QCoro::Task<QList<Category>> liveCategories() = 0;
    virtual QCoro::Task<QList<ContentItem>> liveStreams() = 0;
    virtual QCoro::Task<QList<Category>> vodCategories() = 0;
    virtual QCoro::Task<QList<ContentItem>> vodStreams() = 0;
    virtual QCoro::Task<QList<Category>> seriesCategories() = 0;
    virtual QCoro::Task<QList<ContentItem>> seriesList() = 0;
    virtual QCoro::Task<Seasons> seriesEpisodes(QString seriesId) = 0;
    virtual QCoro::Task<QList<GuideEntry>> epg(QString streamId) = 0;

    virtual QString liveItemUrl(const ContentItem &item) const = 0;
    virtual QStringList liveItemUrls(const ContentItem &item) const = 0;
    virtual QString vodItemUrl(const ContentItem &item) const = 0;
    virtual QString episodeUrl(const QString &episodeId,
                               const std::optional<QString> &extension) const = 0;
    virtual std::optional<QString> catchupUrl(const ContentItem &channel,
                                              const GuideEntry &programme) const = 0;
    virtual bool hasEpg() const = 0;
    // Where the source may keep files of the profile it serves (a playlist's guide); sources
    // that keep none ignore it.
    virtual void setCacheScope(const QString &directory, const QString &profileId);

private:
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// Throws LoadCancelled when `flag` was set; called after a load's worker has finished.
void throwIfCancelled(const CancelFlag &flag);

// The shared cleaning of user-entered links: line breaks removed, trimmed, "&amp;" as "&",
// spaces as "%20".
QString cleanLink(const QString &text);

// An M3U link as the user entered it; on first use it finds out whether the link is really
// an Xtream account and from then on behaves as that account or as a plain playlist.
class M3UAuto : public Source {
public:
    explicit M3UAuto(QString link);

    QString link() const { return m_link; }

    // The panel account the link resolved to; none for a plain playlist.
    QCoro::Task<std::shared_ptr<XtreamAccount>> account();
    QCoro::Task<std::shared_ptr<Source>> _src();
    // The resolved source when known, else a fresh playlist source (not kept).
    std::shared_ptr<Source> _now() const;
    static QCoro::Task<std::shared_ptr<Source>> _resolve(QString link);

    QCoro::Task<QList<Category>> liveCategories() override;
    QCoro::Task<QList<ContentItem>> liveStreams() override;
    QCoro::Task<QList<Category>> vodCategories() override;
    QCoro::Task<QList<ContentItem>> vodStreams() override;
    QCoro::Task<QList<Category>> seriesCategories() override;
    QCoro::Task<QList<ContentItem>> seriesList() override;
    QCoro::Task<Seasons> seriesEpisodes(QString seriesId) override;
    QCoro::Task<QList<GuideEntry>> epg(QString streamId) override;

    QString liveItemUrl(const ContentItem &item) const override;
    QStringList liveItemUrls(const ContentItem &item) const override;
    QString vodItemUrl(const ContentItem &item) const override;
    QString episodeUrl(const QString &episodeId,
                       const std::optional<QString> &extension) const override;
    std::optional<QString> catchupUrl(const ContentItem &channel,
                                      const GuideEntry &programme) const override;
    bool hasEpg() const override;
    // Cancels the loads of the resolved source; its destruction leaves them alone, since every
    // instance for the same link shares that source.
    void cancelLoads() override;
    void setCacheScope(const QString &directory, const QString &profileId) override;

private:
    QString m_link;
    std::shared_ptr<Source> m_resolved;
    QString m_cacheDir;
    QString m_profileId;
    // A guide of this profile is on disk from an earlier run.
    bool m_cachedGuide = false;
};

} // namespace zelto
