#pragma once

#include "services/source.h"

#include <QFuture>

namespace zelto {

using QueryParams = QList<QPair<QString, QString>>;

// A decoded JSON answer: its type and compact text.
struct JsonAnswer {
    ValueType type = ValueType::Null;
    QByteArray json;

    bool isObject() const { return type == ValueType::Json && json.startsWith('{'); }
    bool isArray() const { return type == ValueType::Json && json.startsWith('['); }
    std::optional<Record> object() const;
};

// What a background list request hands back.
struct ListResult {
    QList<ContentItem> items;
    std::optional<QString> error;
    // The answer's status, for the messages that name it.
    int status = 0;
};

// Cuts a JSON array that arrives in pieces into its top-level elements and keeps the list
// fields of each element that is an object; only the element being read is ever held as text.
class XtreamListReader {
public:
    // False once reading can stop: the answer is not an array, the array has ended, or it
    // broke one of the bounds (then `error` says which).
    bool feed(QByteArrayView piece);
    QList<ContentItem> takeItems();
    std::optional<QString> error() const { return m_error; }

private:
    void emitObject(QByteArrayView text);
    void append(Record record);
    void fail(const char *message);

    ReadLimits m_limits = ReadLimits::current();
    // Open braces (of an object) or brackets (of anything else) of the present top-level
    // element; 0 between elements.
    int m_depth = 0;
    bool m_isObject = false;
    // The bytes of the present element seen in earlier pieces, also when it is not kept.
    qsizetype m_elementBytes = 0;
    bool m_inString = false;
    bool m_escape = false;
    bool m_arrayStarted = false;
    bool m_done = false;
    // The next element is found by the scan: the fast read stopped before it.
    bool m_scanNext = false;
    int m_bom = 0;
    std::optional<QString> m_error;
    QByteArray m_buffer;
    QList<ContentItem> m_items;
};

// An account on an Xtream panel: server, user name and password; it caches nothing.
class XtreamAccount : public Source {
public:
    XtreamAccount(QString server, QString user, QString pass);

    // Checks the account against the panel; throws LoadError with "Wrong username or
    // password", "This subscription is expired" or the underlying failure.
    static QCoro::Task<std::shared_ptr<XtreamAccount>> login(QString server, QString user,
                                                             QString pass, CancelFlag cancel = {});
    static QString normalize(const QString &server);

    QString server() const { return m_server; }
    QString user() const { return m_user; }
    QString pass() const { return m_pass; }

    QUrl _api(const QString &action = QString(), const QueryParams &params = {}) const;
    QCoro::Task<JsonAnswer> _get(QString action = QString(), QueryParams params = {},
                                 CancelFlag cancel = {});
    QCoro::Task<QList<ContentItem>> _list(QString action, CancelFlag cancel = {});
    static QFuture<ListResult> _bgList(QUrl url, CancelFlag cancel = {});
    static ListResult _streamList(const QUrl &url, const CancelFlag &cancel = {});
    static std::optional<ContentItem> _slim(QByteArrayView objectJson);
    static std::optional<JsonAnswer> _decodeBytes(const QByteArray &bytes);
    // A whole `_get` answer, fetched and decoded on the calling worker thread.
    struct GetResult {
        std::optional<JsonAnswer> answer;
        std::optional<QString> error;
        int status = 0;
    };
    // An answer over kMaxRequestAnswer fails with `tooLarge`, which names what was asked for.
    static GetResult _fetchJson(const QUrl &url, const CancelFlag &cancel = {},
                                const char *tooLarge = nullptr);
    // The message for an answer too large to be the one `action` asks for.
    static const char *_tooLargeText(const QString &action);
    // `_get` without the throwing: the answer, or why there is none, and the HTTP status.
    QCoro::Task<GetResult> _fetch(QString action = QString(), QueryParams params = {},
                                  CancelFlag cancel = {});
    static QString _b64(const QString &text);

    // The end of the subscription in seconds since 1970, 0 for none; none when unknown.
    QCoro::Task<std::optional<qint64>> expiry();

    // A movie's own details as the panel keeps them (plot, genre, director, cast, release
    // date, duration, rating): the "info" object of `get_vod_info` for its "stream_id"; none
    // when the panel has none. Fails as the lists do.
    QCoro::Task<std::optional<Record>> vodInfo(QString streamId, CancelFlag cancel = {});
    // A series' own details and its episodes, both from one `get_series_info`.
    struct SeriesInfo {
        std::optional<Record> info;
        Seasons seasons;
    };
    QCoro::Task<SeriesInfo> seriesInfo(QString seriesId, CancelFlag cancel = {});
    // The "info" object of a details answer; none when it is absent or not an object.
    static std::optional<Record> infoFrom(const JsonAnswer &answer);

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
    bool hasEpg() const override { return true; }

    // Pure forms of the answers' readings, shared with tools that read saved answers.
    static QList<GuideEntry> guideFrom(const JsonAnswer &answer);
    static Seasons seasonsFrom(const JsonAnswer &answer);
    static QList<Category> categoriesFrom(const QList<ContentItem> &items);

private:
    QCoro::Task<QList<Category>> categories(QString action, CancelFlag cancel);

    QString m_server;
    QString m_user;
    QString m_pass;
};

} // namespace zelto
