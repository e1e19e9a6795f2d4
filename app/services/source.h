#pragma once

#include "models/content_item.h"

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
    explicit LoadError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Why a list load ended at one of the readers' bounds (ReadLimits); each fits after
// "Could not load: " and is translated where it is shown.
inline constexpr char kLineTooLong[] =
    QT_TRANSLATE_NOOP("zelto", "The playlist has a line longer than 1 MiB");
inline constexpr char kEntryTooLarge[] =
    QT_TRANSLATE_NOOP("zelto", "The list has an entry larger than 16 MiB");
inline constexpr char kTooManyEntries[] =
    QT_TRANSLATE_NOOP("zelto", "The list has more than 5,000,000 entries");

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Network limits of provider requests; tests shorten them.
struct ProviderLimits {
    // Until a list download's answer begins, or for the whole of any other request.
    static std::chrono::milliseconds request();
    static void setRequest(std::chrono::milliseconds limit);
};

// The user agent every provider request carries.
inline constexpr char kUserAgent[] = "ZELTOPlayer/1.0";

// The workers that run list downloads: each blocks its thread while it waits for the network,
// so they have threads of their own, enough for every section of a profile at once, rather
// than taking the few that parsing and cache reading share.
QThreadPool &downloadPool();

// Downloads `url` on the calling thread, which must not be the UI thread: waits at most
// ProviderLimits::request() for the answer to begin, then hands the body over piece by piece
// as it arrives, checked to be UTF-8. `onPiece` returns false to stop reading early (which is
// no failure). The HTTP status plays no part. Gives the error message, or none on success.
// With `limitWholeAnswer` the limit covers the whole answer instead.
std::optional<QString> streamGet(const QUrl &url, const HeaderList &headers,
                                 const std::function<bool(QByteArrayView)> &onPiece,
                                 bool limitWholeAnswer = false);

// A message for a failed request that never repeats the address, which carries secrets.
QString networkErrorText(int qnetworkReplyError);

// Where every screen gets content from. List operations run asynchronously and throw
// LoadError when they fail; URL operations never fail and never touch the network.
class Source : public std::enable_shared_from_this<Source> {
public:
    virtual ~Source() = default;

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
};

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

private:
    QString m_link;
    std::shared_ptr<Source> m_resolved;
};

} // namespace zelto
