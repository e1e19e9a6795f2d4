#pragma once

#include "services/m3u_guide.h"
#include "services/source.h"

#include <QFuture>

#include <memory>

namespace zelto {

using Entries = std::shared_ptr<const QList<ContentItem>>;

// The lists of each section, sorted out of the entries once, off the UI thread, so that
// asking for a section of a large playlist never walks all of its entries on the UI thread.
struct M3USections {
    QList<ContentItem> live;
    QList<ContentItem> movies;
    QList<Category> liveCategories;
    QList<Category> vodCategories;
    QList<ContentItem> series;
    QList<Category> seriesCategories;
};

// What a background download-and-parse hands back: the entries, or why it failed.
struct M3UParse {
    Entries entries;
    std::shared_ptr<const M3USections> sections;
    std::optional<QString> error;
    M3UHeader header;
    // The answer's status, for the messages that name it.
    int status = 0;
};

class M3USectionSorter;

// Turns playlist text into entries one line at a time; pieces may end anywhere, also inside
// a line or a character.
class M3UParser {
public:
    M3UParser();
    ~M3UParser();
    M3UParser(const M3UParser &) = delete;
    M3UParser &operator=(const M3UParser &) = delete;

    // False once the playlist broke one of the bounds: reading can stop.
    bool feed(QByteArrayView piece);
    // Handles the text after the last line end as a last line.
    void finish();
    // Why the playlist cannot be read, once it broke a bound.
    std::optional<QString> error() const { return m_error; }
    QList<ContentItem> takeEntries();
    // The entries sorted into sections, as `M3USource::sectionsOf` gives them; sorted while
    // they are read, when each record is still in the cache.
    M3USections takeSections();
    // What the "#EXTM3U" line said.
    const M3UHeader &header() const { return m_header; }

    // Leading zeros followed by a digit removed; an empty result is "0".
    static QByteArray _noZeros(QByteArrayView digits);

private:
    struct Pending;
    void handleLine(QByteArrayView line);
    void startEntry(QByteArrayView line);
    void finishEntry(QByteArrayView url);
    void readHeader(QByteArrayView line);
    void addGuideFields(RecordBuilder &b, const Pending &e) const;

    void fail(const char *message);

    ReadLimits m_limits = ReadLimits::current();
    std::optional<QString> m_error;
    // A line ended with a carriage return at the end of the last piece: a line feed that
    // starts the next piece belongs to that line end.
    bool m_afterCr = false;
    QByteArray m_carry;
    // Kept from entry to entry for its buffer; `m_hasPending` says whether it holds an entry.
    std::unique_ptr<Pending> m_pending;
    bool m_hasPending = false;
    RecordBuilder m_builder{RecordBuilder::Packing::On};
    std::unique_ptr<M3USectionSorter> m_sorter;
    int m_unnumbered = 0;
    QList<ContentItem> m_entries;
    M3UHeader m_header;
};

// What a background guide step hands back: the guide to use (none when there is none), and
// whether a stale one was given that should be fetched again.
struct GuideJob {
    std::shared_ptr<const M3UGuide> guide;
    bool stale = false;
    bool failed = false;
    bool cancelled = false;
    QStringList messages;
};

// The content of an M3U playlist at a link, downloaded once and kept for the life of the
// source.
class M3USource : public Source {
public:
    explicit M3USource(QString link);
    ~M3USource() override;

    QString link() const { return m_link; }

    // Loads the cleaned link with a new source and gives the number of all its entries.
    static QCoro::Task<int> test(QString link, CancelFlag cancel = {});

    // The playlist, downloaded and parsed once for all the callers that wait for it at a time;
    // the download ends when all of them have given up.
    QCoro::Task<Entries> _load(CancelFlag cancel = {});
    QCoro::Task<std::shared_ptr<const M3USections>> _sections(CancelFlag cancel = {});
    QCoro::Task<QList<ContentItem>> _of(QString kind, CancelFlag cancel = {});
    static QList<Category> _cats(const QList<ContentItem> &items);
    static QString _noZeros(const QString &text);
    static QFuture<M3UParse> _bgParse(QString link, CancelFlag cancel = {});
    static M3UParse _downloadAndParse(const QString &link, const CancelFlag &cancel = {});

    // The series of the given entries, one per series name, from its first entry.
    static QList<ContentItem> seriesOf(const QList<ContentItem> &entries);
    static M3USections sectionsOf(const QList<ContentItem> &entries);
    static Seasons episodesOf(const QList<ContentItem> &entries, const QString &seriesId);

    QCoro::Task<QList<Category>> liveCategories(CancelFlag cancel = {}) override;
    QCoro::Task<QList<ContentItem>> liveStreams(CancelFlag cancel = {}) override;
    QCoro::Task<QList<Category>> vodCategories(CancelFlag cancel = {}) override;
    QCoro::Task<QList<ContentItem>> vodStreams(CancelFlag cancel = {}) override;
    QCoro::Task<QList<Category>> seriesCategories(CancelFlag cancel = {}) override;
    QCoro::Task<QList<ContentItem>> seriesList(CancelFlag cancel = {}) override;
    QCoro::Task<Seasons> seriesEpisodes(QString seriesId, CancelFlag cancel = {}) override;
    QCoro::Task<QList<GuideEntry>> epg(QString streamId, CancelFlag cancel = {}) override;

    QString liveItemUrl(const ContentItem &item) const override;
    QStringList liveItemUrls(const ContentItem &item) const override;
    QString vodItemUrl(const ContentItem &item) const override;
    QString episodeUrl(const QString &episodeId,
                       const std::optional<QString> &extension) const override;
    std::optional<QString> catchupUrl(const ContentItem &channel,
                                      const GuideEntry &programme) const override;
    bool hasEpg() const override;
    void setCacheScope(const QString &directory, const QString &profileId) override;

    // What the playlist's "#EXTM3U" line said; empty until it was loaded.
    const M3UHeader &header() const { return m_header; }
    // The guide of the playlist: read from the profile's cache file, matched to the playlist's
    // channels, and fetched when there is none or it is 12 hours old (then in the background,
    // while the old one serves). None when the playlist names no guide or none could be read;
    // never fails.
    QCoro::Task<std::shared_ptr<const M3UGuide>> _guide(CancelFlag cancel = {});
    // Why the last guide fetch left programmes out or failed, for the log and tools.
    QStringList guideMessages() const { return m_guideMessages; }

private:
    struct GuideInputs;
    static GuideJob runGuideJob(const GuideInputs &inputs);
    QFuture<GuideJob> startGuideJob(bool fetchOnly, CancelFlag cancel);
    QCoro::Task<> _refreshGuide();
    static void releaseOffThread(std::shared_ptr<const M3UGuide> guide);

    QString m_link;
    M3UHeader m_header;
    QString m_guideFile;
    // The profile the guide file belongs to, and since when: a guide job keeps no file of a
    // profile retired in the meantime.
    QString m_guideProfile;
    quint64 m_guideSince = 0;
    bool m_cachedGuide = false;
    bool m_guideRead = false;
    bool m_guideFailed = false;
    bool m_guideRefreshing = false;
    std::shared_ptr<const M3UGuide> m_guide;
    // The entries the guide's channels were matched for.
    Entries m_guideEntries;
    std::optional<QFuture<GuideJob>> m_guideJob;
    std::shared_ptr<CancelToken> m_guideJobCancel;
    quint64 m_guideJobId = 0;
    QStringList m_guideMessages;
    std::optional<QFuture<M3UParse>> m_pending;
    std::shared_ptr<CancelToken> m_pendingCancel;
    quint64 m_pendingId = 0;
    Entries m_entries;
    std::shared_ptr<const M3USections> m_sections;
};

} // namespace zelto
