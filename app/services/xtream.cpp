/*
 * Talks to an Xtream panel over HTTP and turns its JSON into the app's lists, details, guide
 * entries and playback addresses. Small answers are fetched whole on a worker by _fetch, decoded
 * into a JsonAnswer, and read by static functions such as seasonsFrom and guideFrom. Long lists go
 * through _list, where the download feeds an XtreamListReader piece by piece, so the full text is
 * not held in memory. Worker functions report trouble as an error string in their result, and the
 * coroutines that await them turn it into a thrown LoadError, with cancellation checked first. An
 * account holds just its server, user name and password, and the coroutines that await a request
 * keep it alive through a shared pointer where there is one.
 */
#include "services/xtream.h"

#include "core/i18n.h"
#include "models/byte_scan.h"
#include "services/download_pool.h"
#include "services/provider_limits.h"
#include "services/store.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// Both messages stay in source English here and go through tr where they are thrown.
const QString kWrongLogin = QStringLiteral("Wrong username or password");
const QString kExpired = QStringLiteral("This subscription is expired");

// A missing extension and an empty one are treated alike, so an address built with the result does
// not end in a bare dot.
QString fallbackExtension(const std::optional<QString> &extension) {
    return extension && !extension->isEmpty() ? *extension : QStringLiteral("mp4");
}

} // namespace

// The text is parsed anew on every call, so a caller that needs several fields should keep the
// record. Arrays, strings and numbers give none instead of a parse attempt.
std::optional<Record> JsonAnswer::object() const {
    if (!isObject())
        return std::nullopt;
    return parseJsonObject(json, ParseMode::Whole);
}

// ---------------------------------------------------------------------------------------

bool XtreamListReader::feed(QByteArrayView piece) {
    if (m_done)
        return false;
    const char *s = piece.data();
    const qsizetype n = piece.size();
    qsizetype i = 0;
    qsizetype elementStart = -1; // within this piece; -1 when it began in an earlier one
    constexpr int kRunsPerPiece = 4;
    int runs = 0;
    // The last piece ended on a backslash, so the first byte here is the escaped one and must not
    // close the string. An empty piece leaves the flag set for the next one.
    if (m_escape && n > 0) {
        m_escape = false;
        i = 1;
    }
    while (i < n) {
        if (m_inString) {
            // Inside a string just the closing quote and the backslash matter; braces and brackets
            // there are text and must not change m_depth.
            i = scan::firstOf<'"', '\\'>(s + i, s + n) - s;
            if (i >= n)
                break;
            if (s[i] == '\\') {
                if (i + 1 < n) {
                    i += 2;
                } else {
                    m_escape = true;
                    ++i;
                }
                continue;
            }
            m_inString = false;
            ++i;
            continue;
        }
        if (m_depth == 0) {
            if (!m_arrayStarted) {
                const auto c = static_cast<unsigned char>(s[i]);
                // White space is accepted before the mark and after it, but not between its bytes,
                // where m_bom is 1 or 2.
                if (m_bom == 0 && (c == '\t' || c == '\n' || c == '\r' || c == ' ')) {
                    ++i;
                    continue;
                }
                // The byte-order mark arrives as three bytes, possibly in separate pieces.
                if ((c == 0xef && m_bom == 0) || (c == 0xbb && m_bom == 1)) {
                    ++m_bom;
                    ++i;
                    continue;
                }
                if (c == 0xbf && m_bom == 2) {
                    // Back to 0 once the mark is complete, which lets the opening bracket be
                    // accepted below.
                    m_bom = 0;
                    ++i;
                    continue;
                }
                if (c == '[' && m_bom == 0) {
                    m_arrayStarted = true;
                    ++i;
                    continue;
                }
                // Anything else means the answer is not an array. Reading stops without setting
                // m_error, so the caller sees an empty list and not a failure from the reader.
                m_done = true;
                return false;
            }
            // Between the array's elements: an object is an entry, any other element is
            // skipped whole, and the closing bracket ends the list.
            i = scan::firstOf<'{', '[', '"', ']'>(s + i, s + n) - s;
            if (i >= n)
                break;
            const char c = s[i];
            if (c == ']') {
                m_done = true;
                return false;
            }
            if (c == '"') {
                // A string element is passed over in string mode with m_depth still 0, so a
                // bracket inside it cannot end the list.
                m_inString = true;
                ++i;
                continue;
            }
            if (c == '{' && !m_scanNext && runs < kRunsPerPiece) {
                // The complete, valid objects from here on are read in one go: the
                // brace-counting scan below would end each at the same closing brace, since
                // braces balance outside the strings of valid JSON. The scan takes the object
                // where that stops, one that runs past this piece or does not parse, to find
                // where it ends; a few such runs a piece keep a hostile list's cost linear.
                ++runs;
                const qsizetype used =
                    parseJsonObjects(QByteArrayView(s + i, n - i), ParseMode::Slim,
                                     [this](Record &&item, qsizetype bytes) {
                                         // The same bound as in the scan below, so whether an
                                         // entry is accepted does not depend on which of the two
                                         // ways read it.
                                         if (bytes > m_limits.objectBytes) {
                                             fail(kEntryTooLarge);
                                             return false;
                                         }
                                         append(std::move(item));
                                         // A full list makes append set m_error, and returning
                                         // false then stops the run at once.
                                         return !m_error;
                                     });
                if (m_error)
                    return false;
                // The object at which the run stopped must go to the scan. Without this flag a run
                // that used no bytes would be tried again on the same brace.
                m_scanNext = true;
                i += used;
                continue;
            }
            // The flag covers one element; after it the direct read may start again if this piece
            // has runs left.
            m_scanNext = false;
            m_depth = 1;
            // Remembered for the whole element because it selects which bracket pair is counted
            // and whether the text is kept.
            m_isObject = c == '{';
            m_elementBytes = 0;
            elementStart = i;
            ++i;
            continue;
        }
        // Inside an element only quotes and the element's own kind of bracket count.
        i = (m_isObject ? scan::firstOf<'"', '{', '}'>(s + i, s + n)
                        : scan::firstOf<'"', '[', ']'>(s + i, s + n)) -
            s;
        if (i >= n)
            break;
        const char c = s[i];
        if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if (--m_depth == 0) {
            // An element begun in an earlier piece continues from byte 0 of this one. The closing
            // bracket counts towards the size, hence i + 1.
            const qsizetype from = elementStart >= 0 ? elementStart : 0;
            if (m_elementBytes + (i + 1 - from) > m_limits.objectBytes) {
                fail(kEntryTooLarge);
                return false;
            }
            if (m_isObject) {
                // An empty buffer means the object lies wholly in this piece and can be parsed in
                // place without a copy. One carried over has at least its opening brace in the
                // buffer.
                if (m_buffer.isEmpty()) {
                    emitObject(QByteArrayView(s + from, i + 1 - from));
                } else {
                    m_buffer.append(s + from, i + 1 - from);
                    emitObject(m_buffer);
                    m_buffer.clear();
                }
                if (m_error)
                    return false;
            }
            // Forgets the finished element's start, or a later one in this piece would be measured
            // from the wrong place until its own start is set.
            elementStart = -1;
        }
        ++i;
    }
    // The piece ended inside an element, so its part is carried over. At depth 0 there is nothing
    // to keep, even in the middle of a string element.
    if (m_depth > 0) {
        const qsizetype from = elementStart >= 0 ? elementStart : 0;
        m_elementBytes += n - from;
        // Tested before the append, so the buffer does not grow past objectBytes. Skipped arrays
        // are counted too, which bounds an endless one although none of its text is stored.
        if (m_elementBytes > m_limits.objectBytes) {
            fail(kEntryTooLarge);
            return false;
        }
        if (m_isObject)
            m_buffer.append(s + from, n - from);
    }
    return true;
}

// An object that does not parse is dropped without an error, so one broken entry does not cost the
// whole list.
void XtreamListReader::emitObject(QByteArrayView text) {
    if (auto item = parseJsonObject(text, ParseMode::Slim))
        append(std::move(*item));
}

void XtreamListReader::append(Record record) {
    // Tested before adding: a list of exactly m_limits.entries items passes, and the next item
    // fails the whole read.
    if (m_items.size() >= m_limits.entries) [[unlikely]] {
        fail(kTooManyEntries);
        return;
    }
    m_items.append(ContentItem(std::move(record)));
}

// Setting m_done as well makes later calls to feed return false at once. Items already read stay
// in m_items, so callers must look at error() before taking them.
void XtreamListReader::fail(const char *message) {
    m_error = QString::fromLatin1(message);
    m_done = true;
    m_buffer.clear();
}

QList<ContentItem> XtreamListReader::takeItems() {
    // Drops the part of an element left over when the answer ended in the middle of it.
    m_buffer.clear();
    // Gives back the spare room left by growing one item at a time, before the list moves to its
    // new owner.
    m_items.squeeze();
    return std::move(m_items);
}

// ---------------------------------------------------------------------------------------

XtreamAccount::XtreamAccount(QString server, QString user, QString pass)
    : m_server(std::move(server)), m_user(std::move(user)), m_pass(std::move(pass)) {}

QString XtreamAccount::normalize(const QString &server) {
    QString out = server.trimmed();
    if (!out.startsWith(QLatin1String("http://")) && !out.startsWith(QLatin1String("https://")))
        out.prepend(QLatin1String("http://"));
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QCoro::Task<std::shared_ptr<XtreamAccount>> XtreamAccount::login(QString server, QString user,
                                                                 QString pass, CancelFlag cancel) {
    auto account =
        std::make_shared<XtreamAccount>(normalize(server), user.trimmed(), pass.trimmed());
    // Uses _fetch and not _get because the HTTP status has to be seen before a failure becomes an
    // exception. The checks then run from the transport to the account: no answer, no user_info,
    // refused, expired.
    auto request = account->_fetch(QString(), {}, cancel);
    const GetResult result = co_await std::move(request);
    // Panels that refuse an account with an error status often send no JSON with it.
    if (!result.answer && (result.status == 401 || result.status == 403))
        throw LoadError(tr(kWrongLogin));
    if (!result.answer)
        throw LoadError(failureMessage(result.error.value_or(QString()), result.status));
    const std::optional<Record> object = result.answer->object();
    const auto userInfo = object ? object->find(QStringView(u"user_info")) : std::nullopt;
    if (!userInfo)
        throw LoadError(tr(kWrongLogin));
    // user_info may be present and still not be an object, for instance a string; that counts as a
    // wrong login as well.
    const auto info = userInfo->type == ValueType::Json
                          ? parseJsonObject(userInfo->bytes, ParseMode::Whole)
                          : std::nullopt;
    if (!info)
        throw LoadError(tr(kWrongLogin));
    if (info->text(u"auth", QStringLiteral("null")) == QLatin1String("0"))
        throw LoadError(tr(kWrongLogin));
    if (info->text(u"status", QStringLiteral("null")).toLower() == QLatin1String("expired"))
        throw LoadError(tr(kExpired));
    co_return account;
}

// Names and values are percent-encoded one by one, so a separator inside a value cannot split the
// query: the password a&b is sent as a%26b. The account's fields come first, then the action if
// there is one, then params in their given order.
QUrl XtreamAccount::_api(const QString &action, const QueryParams &params) const {
    QUrl url(m_server + QStringLiteral("/player_api.php"));
    QByteArray query;
    auto add = [&](const QString &name, const QString &value) {
        if (!query.isEmpty())
            query.append('&');
        query.append(QUrl::toPercentEncoding(name));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value));
    };
    add(QStringLiteral("username"), m_user);
    add(QStringLiteral("password"), m_pass);
    if (!action.isEmpty())
        add(QStringLiteral("action"), action);
    for (const auto &[name, value] : params)
        add(name, value);
    // The query is already encoded, so it is plain ASCII here, and strict mode takes it as it
    // stands instead of correcting it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Text that is not UTF-8 and text that does not parse both give none, which _fetchJson reports
// with a single message.
std::optional<JsonAnswer> XtreamAccount::_decodeBytes(const QByteArray &bytes) {
    if (!isValidUtf8(bytes))
        return std::nullopt;
    auto value = parseJsonValue(bytes);
    if (!value)
        return std::nullopt;
    return JsonAnswer{value->first, std::move(value->second)};
}

// Returns pointers to string literals, so the result stays valid when a worker uses it later. The
// macro just marks the text for translation. An action not listed, the empty one of a login
// included, gets the sign-in message.
const char *XtreamAccount::_tooLargeText(const QString &action) {
    if (action == QLatin1String("get_series_info"))
        return QT_TRANSLATE_NOOP("zelto", "The series' details are too large to load");
    if (action == QLatin1String("get_vod_info"))
        return QT_TRANSLATE_NOOP("zelto", "The movie's details are too large to load");
    if (action == QLatin1String("get_simple_data_table"))
        return QT_TRANSLATE_NOOP("zelto", "The channel's programme guide is too large to load");
    return QT_TRANSLATE_NOOP("zelto", "The sign-in answer is too large: check the server address");
}

// Blocks its thread until the answer is complete, so it belongs on a worker. The result has either
// an answer or an error, not both, and _get depends on that.
XtreamAccount::GetResult XtreamAccount::_fetchJson(const QUrl &url, const CancelFlag &cancel,
                                                   const char *tooLarge) {
    try {
        QByteArray body;
        HttpOptions options;
        options.headers = {{"User-Agent", kUserAgent}};
        options.limitWholeAnswer = true;
        options.cancel = cancel;
        options.maxBytes = kMaxRequestAnswer;
        const HttpOutcome outcome = httpGet(url, options, [&](QByteArrayView piece) {
            body.append(piece);
            // The body is collected without a check here because maxBytes makes the transport stop
            // an answer that is too large.
            return true;
        });
        // Comes before the general failure so that the message can name what was asked for.
        if (outcome.failure == HttpFailure::TooLarge)
            return GetResult{std::nullopt,
                             QString::fromUtf8(tooLarge ? tooLarge : _tooLargeText(QString())),
                             outcome.status};
        if (outcome.failure)
            return GetResult{std::nullopt, httpFailureText(*outcome.failure), outcome.status};
        std::optional<JsonAnswer> answer = _decodeBytes(body);
        if (!answer)
            return GetResult{
                std::nullopt,
                QStringLiteral(QT_TRANSLATE_NOOP("zelto", "The answer is not valid JSON")),
                outcome.status};
        return GetResult{std::move(answer), std::nullopt, outcome.status};
    } catch (const std::bad_alloc &) {
        return GetResult{std::nullopt, httpFailureText(HttpFailure::OutOfMemory), 0};
    }
}

QCoro::Task<XtreamAccount::GetResult> XtreamAccount::_fetch(QString action, QueryParams params,
                                                            CancelFlag caller) {
    const QUrl url = _api(action, params);
    const CancelFlag cancel = loadCancel(caller);
    // The request and the decoding both run on a worker: the request waits on the network,
    // which blocks the thread that does it.
    QFuture<GetResult> pending =
        QtConcurrent::run(&requestPool(), [url, cancel, tooLarge = _tooLargeText(action)] {
            // A request still queued when it is cancelled never opens its connection.
            if (cancel->load())
                return GetResult{std::nullopt, httpFailureText(HttpFailure::Cancelled), 0};
            return _fetchJson(url, cancel, tooLarge);
        });
    GetResult result = co_await pending;
    // Checked before the result is used, so a cancelled request ends as a cancellation even if its
    // answer had already arrived.
    throwIfCancelled(cancel);
    co_return result;
}

// Parameters are taken by value since a coroutine can outlive its caller's arguments.
QCoro::Task<JsonAnswer> XtreamAccount::_get(QString action, QueryParams params, CancelFlag cancel) {
    auto fetching = _fetch(action, params, cancel);
    const GetResult result = co_await std::move(fetching);
    if (result.error)
        throw LoadError(failureMessage(*result.error, result.status));
    // Reached only without an error, and then _fetch has filled in the answer.
    JsonAnswer answer = *result.answer;
    co_return answer;
}

// Reads and parses on the same worker thread while the download runs. The reader's limits bound
// the entries, so no size for the whole answer is set here.
ListResult XtreamAccount::_streamList(const QUrl &url, const CancelFlag &cancel) {
    try {
        XtreamListReader reader;
        HttpOptions options;
        options.headers = {{"User-Agent", kUserAgent}, {"Connection", "close"}};
        options.cancel = cancel;
        const HttpOutcome outcome =
            httpGet(url, options, [&](QByteArrayView piece) { return reader.feed(piece); });
        // A reader bound stops the download early, which the transport sees as no failure.
        if (const std::optional<QString> failure = reader.error())
            return ListResult{{}, failure, outcome.status};
        // A download that broke off discards the items read so far, so a shortened list is not
        // taken for a complete one.
        if (outcome.failure)
            return ListResult{{}, httpFailureText(*outcome.failure), outcome.status};
        return ListResult{reader.takeItems(), std::nullopt, outcome.status};
    } catch (const std::bad_alloc &) {
        return ListResult{{}, httpFailureText(HttpFailure::OutOfMemory), 0};
    }
}

QFuture<ListResult> XtreamAccount::_bgList(QUrl url, CancelFlag cancel) {
    return QtConcurrent::run(&downloadPool(url), [url, cancel] {
        // A list still queued when it is cancelled never opens its connection.
        if (cancel && cancel->load())
            return ListResult{{}, httpFailureText(HttpFailure::Cancelled), 0};
        return _streamList(url, cancel);
    });
}

// The await returns to the caller's side with items already parsed on the worker; what remains is
// to turn cancellation and errors into exceptions.
QCoro::Task<QList<ContentItem>> XtreamAccount::_list(QString action, CancelFlag caller) {
    // Keeps the account alive while the coroutine is suspended. The lock gives null, and holds
    // nothing, if no shared pointer owns the account.
    const auto keep = weak_from_this().lock();
    const CancelFlag cancel = loadCancel(caller);
    QFuture<ListResult> pending = _bgList(_api(action), cancel);
    ListResult result = co_await pending;
    throwIfCancelled(cancel);
    if (result.error)
        throw LoadError(failureMessage(*result.error, result.status));
    co_return std::move(result.items);
}

std::optional<ContentItem> XtreamAccount::_slim(QByteArrayView objectJson) {
    auto record = parseJsonObject(objectJson, ParseMode::Slim);
    if (!record)
        return std::nullopt;
    return ContentItem(std::move(*record));
}

// Decodes text that may or may not be Base64 and returns it unchanged when it is not. "TmV3cw=="
// gives "News". Plain "News" also fits the Base64 alphabet, but decodes to the bytes 35 EC 2C,
// which are not UTF-8, so it is kept as it is.
QString XtreamAccount::_b64(const QString &text) {
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Text with characters outside Latin-1 cannot be Base64.
    if (!decoded || QString::fromLatin1(text.toLatin1()) != text || !isValidUtf8(*decoded))
        return text;
    return utf8Text(*decoded);
}

// Copies the two fields with their raw type and bytes. An item that lacks either still yields a
// category, so the output matches the input in length and order.
QList<Category> XtreamAccount::categoriesFrom(const QList<ContentItem> &items) {
    QList<Category> out;
    out.reserve(items.size());
    for (const ContentItem &item : items) {
        RecordBuilder b;
        if (const auto id = item.find(key::category_id))
            b.add(key::category_id, id->type, id->bytes);
        if (const auto name = item.find(key::category_name))
            b.add(key::category_name, name->type, name->bytes);
        out.append(Category(b.take()));
    }
    return out;
}

QCoro::Task<QList<Category>> XtreamAccount::categories(QString action, CancelFlag cancel) {
    auto listing = _list(action, cancel);
    const QList<ContentItem> items = co_await std::move(listing);
    co_return categoriesFrom(items);
}

// Not a coroutine itself: it passes on the task of categories, which owns its copies of the action
// and the flag.
QCoro::Task<QList<Category>> XtreamAccount::liveCategories(CancelFlag cancel) {
    return categories(QStringLiteral("get_live_categories"), std::move(cancel));
}

QCoro::Task<QList<ContentItem>> XtreamAccount::liveStreams(CancelFlag cancel) {
    return _list(QStringLiteral("get_live_streams"), std::move(cancel));
}

QCoro::Task<QList<Category>> XtreamAccount::vodCategories(CancelFlag cancel) {
    return categories(QStringLiteral("get_vod_categories"), std::move(cancel));
}

QCoro::Task<QList<ContentItem>> XtreamAccount::vodStreams(CancelFlag cancel) {
    return _list(QStringLiteral("get_vod_streams"), std::move(cancel));
}

QCoro::Task<QList<Category>> XtreamAccount::seriesCategories(CancelFlag cancel) {
    return categories(QStringLiteral("get_series_categories"), std::move(cancel));
}

QCoro::Task<QList<ContentItem>> XtreamAccount::seriesList(CancelFlag cancel) {
    return _list(QStringLiteral("get_series"), std::move(cancel));
}

// Accepts three shapes of "episodes": an object keyed by season name, an array of arrays, and a
// flat array of episodes. An absent or unusable value gives no seasons instead of an error.
Seasons XtreamAccount::seasonsFrom(const JsonAnswer &answer) {
    Seasons seasons;
    const std::optional<Record> object = answer.object();
    const auto episodes = object ? object->find(QStringView(u"episodes")) : std::nullopt;
    if (!episodes || episodes->type != ValueType::Json)
        return seasons;
    // Elements that are not objects, or do not parse, are left out and the rest of the season is
    // kept.
    auto episodesOf = [](QByteArrayView array) {
        QList<ContentItem> out;
        for (const auto &[type, json] : jsonArrayElements(array)) {
            if (type != ValueType::Json || !json.startsWith('{'))
                continue;
            if (auto record = parseJsonObject(json, ParseMode::Whole))
                out.append(ContentItem(std::move(*record)));
        }
        return out;
    };
    if (episodes->bytes.startsWith('{')) {
        const auto members = parseJsonObject(episodes->bytes, ParseMode::Whole);
        if (!members)
            return seasons;
        for (const QString &name : members->keys()) {
            const auto value = members->find(name);
            if (value && value->type == ValueType::Json && value->bytes.startsWith('['))
                seasons.append(Season{name, episodesOf(value->bytes)});
        }
    } else {
        const auto elements = jsonArrayElements(episodes->bytes);
        // One nested array is enough to treat the whole value as a list of seasons. An empty array
        // counts as flat and ends with no seasons.
        const bool flat = std::none_of(elements.begin(), elements.end(), [](const auto &element) {
            return element.first == ValueType::Json && element.second.startsWith('[');
        });
        if (!flat) {
            for (qsizetype i = 0; i < elements.size(); ++i) {
                const auto &[type, json] = elements[i];
                if (type == ValueType::Json && json.startsWith('['))
                    seasons.append(Season{QString::number(i + 1), episodesOf(json)});
            }
            return seasons;
        }
        // Some panels send one flat array of episodes, each naming its season.
        QHash<QString, qsizetype> index;
        for (ContentItem &episode : episodesOf(episodes->bytes)) {
            const auto season = episode.findName("season");
            const bool named =
                season && !season->bytes.isEmpty() &&
                (season->type == ValueType::String || season->type == ValueType::Number);
            const QString key = named ? season->text() : QStringLiteral("1");
            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                it = index.insert(key, seasons.size());
                seasons.append(Season{key, {}});
            }
            seasons[*it].episodes.append(std::move(episode));
        }
    }
    return seasons;
}

QCoro::Task<Seasons> XtreamAccount::seriesEpisodes(QString seriesId, CancelFlag cancel) {
    const auto keep = weak_from_this().lock();
    auto request =
        _get(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), seriesId}}, cancel);
    const JsonAnswer answer = co_await std::move(request);
    co_return seasonsFrom(answer);
}

std::optional<Record> XtreamAccount::infoFrom(const JsonAnswer &answer) {
    const std::optional<Record> object = answer.object();
    const auto info = object ? object->find(QStringView(u"info")) : std::nullopt;
    // Panels that know nothing of a title often send "info" as an empty array.
    if (!info || info->type != ValueType::Json || !info->bytes.startsWith('{'))
        return std::nullopt;
    return parseJsonObject(info->bytes, ParseMode::Whole);
}

QCoro::Task<std::optional<Record>> XtreamAccount::vodInfo(QString streamId, CancelFlag cancel) {
    const auto keep = weak_from_this().lock();
    auto request =
        _get(QStringLiteral("get_vod_info"), {{QStringLiteral("vod_id"), streamId}}, cancel);
    const JsonAnswer answer = co_await std::move(request);
    co_return infoFrom(answer);
}

QCoro::Task<XtreamAccount::SeriesInfo> XtreamAccount::seriesInfo(QString seriesId,
                                                                 CancelFlag cancel) {
    const auto keep = weak_from_this().lock();
    auto request =
        _get(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), seriesId}}, cancel);
    const JsonAnswer answer = co_await std::move(request);
    // Both parts are read from the same answer, and a missing "info" does not hinder the episodes.
    co_return SeriesInfo{infoFrom(answer), seasonsFrom(answer)};
}

// A guide without a usable "epg_listings" array is an empty list, not a failure, and entries that
// are not valid objects are skipped one by one.
QList<GuideEntry> XtreamAccount::guideFrom(const JsonAnswer &answer) {
    QList<GuideEntry> out;
    const std::optional<Record> object = answer.object();
    const auto listings = object ? object->find(QStringView(u"epg_listings")) : std::nullopt;
    if (!listings || listings->type != ValueType::Json || !listings->bytes.startsWith('['))
        return out;
    for (const auto &[type, json] : jsonArrayElements(listings->bytes)) {
        if (type != ValueType::Json || !json.startsWith('{'))
            continue;
        auto record = parseJsonObject(json, ParseMode::Whole);
        if (!record)
            continue;
        for (const quint16 field : {key::title, key::description}) {
            const QString text = record->text(field, QStringLiteral("null"));
            // The decoded text replaces the raw field in the record, so whoever reads the entry
            // later must not decode it again.
            record->setRaw(field, ValueType::String, _b64(text).toUtf8());
        }
        out.append(GuideEntry(std::move(*record)));
    }
    return out;
}

QCoro::Task<QList<GuideEntry>> XtreamAccount::epg(QString streamId, CancelFlag cancel) {
    const auto keep = weak_from_this().lock();
    auto request = _get(QStringLiteral("get_simple_data_table"),
                        {{QStringLiteral("stream_id"), streamId}}, cancel);
    const JsonAnswer answer = co_await std::move(request);
    co_return guideFrom(answer);
}

// Does not throw for a failed request: trouble in reaching or reading the account gives none,
// while an account without an end date gives 0. Callers must keep the two apart.
QCoro::Task<std::optional<qint64>> XtreamAccount::expiry() {
    const auto keep = weak_from_this().lock();
    std::optional<JsonAnswer> answer;
    try {
        // Without an action the panel is asked for the same account answer that login reads.
        auto request = _get();
        answer = co_await std::move(request);
    } catch (...) {
        co_return std::nullopt;
    }
    const std::optional<Record> object = answer->object();
    const auto userInfo = object ? object->find(QStringView(u"user_info")) : std::nullopt;
    if (!userInfo || userInfo->type != ValueType::Json)
        co_return std::nullopt;
    const auto info = parseJsonObject(userInfo->bytes, ParseMode::Whole);
    if (!info)
        co_return std::nullopt;
    const QString text = info->text(u"exp_date", QStringLiteral("null"));
    if (text == QLatin1String("null") || text.isEmpty())
        co_return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    co_return ok ? value : 0;
}

// Gives two addresses for the same stream that differ in their extension, the chosen format first
// and the other as an alternative. A setting other than "ts" means m3u8 first.
QStringList XtreamAccount::liveItemUrls(const ContentItem &item) const {
    const QString preferred =
        Store::liveFormat() == QLatin1String("ts") ? QStringLiteral("ts") : QStringLiteral("m3u8");
    const QString other =
        preferred == QLatin1String("ts") ? QStringLiteral("m3u8") : QStringLiteral("ts");
    const QString base = m_server + QStringLiteral("/live/") + m_user + QLatin1Char('/') + m_pass +
                         QLatin1Char('/') + item.text(key::stream_id, QStringLiteral("null")) +
                         QLatin1Char('.');
    return {base + preferred, base + other};
}

// Relies on liveItemUrls returning a list that is not empty, with the preferred address at the
// front.
QString XtreamAccount::liveItemUrl(const ContentItem &item) const {
    return liveItemUrls(item).constFirst();
}

QString XtreamAccount::vodItemUrl(const ContentItem &item) const {
    const auto extension = item.find(key::container_extension);
    const std::optional<QString> text =
        extension ? std::optional<QString>(extension->text()) : std::nullopt;
    return m_server + QStringLiteral("/movie/") + m_user + QLatin1Char('/') + m_pass +
           QLatin1Char('/') + item.text(key::stream_id, QStringLiteral("null")) + QLatin1Char('.') +
           fallbackExtension(text);
}

QString XtreamAccount::episodeUrl(const QString &episodeId,
                                  const std::optional<QString> &extension) const {
    return m_server + QStringLiteral("/series/") + m_user + QLatin1Char('/') + m_pass +
           QLatin1Char('/') + episodeId + QLatin1Char('.') + fallbackExtension(extension);
}

// Takes the length from the two timestamps but the start time from the panel's own text, so no
// time zone conversion happens here.
std::optional<QString> XtreamAccount::catchupUrl(const ContentItem &channel,
                                                 const GuideEntry &programme) const {
    const QString start = programme.text(key::start, QStringLiteral("null"));
    // The cuts below read up to the sixteenth character, as in "2024-05-01 18:30", so shorter text
    // cannot name a start time.
    if (start.size() <= 15)
        return std::nullopt;
    auto seconds = [&](quint16 field) {
        bool ok = false;
        const qint64 v = programme.text(field).toLongLong(&ok);
        return ok ? v : 0;
    };
    const qint64 from = seconds(key::start_timestamp);
    const qint64 to = seconds(key::stop_timestamp);
    // Also turns away a programme with neither timestamp, since both then read as 0.
    if (!(from < to))
        return std::nullopt;
    // Rounds up so that the end is not cut off: 3600 seconds give 60 minutes, 3601 give 61.
    const qint64 minutes = (to - from + 59) / 60;
    // Rearranges the text by position: "2024-05-01 18:30:00" becomes "2024-05-01:18-30", with the
    // seconds left out.
    const QString when =
        start.left(10) + QLatin1Char(':') + start.mid(11, 2) + QLatin1Char('-') + start.mid(14, 2);
    return m_server + QStringLiteral("/timeshift/") + m_user + QLatin1Char('/') + m_pass +
           QLatin1Char('/') + QString::number(minutes) + QLatin1Char('/') + when +
           QLatin1Char('/') + channel.text(key::stream_id, QStringLiteral("null")) +
           QStringLiteral(".m3u8");
}

} // namespace zelto
