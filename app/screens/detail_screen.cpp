/*
 * Gathers what the page of a film or series shows from three places: the list item, a metadata
 * lookup by name and year, and the details of the panel behind the source. The constructor starts
 * the lookups as coroutines; their results are stored and announced with changed(), and the view
 * then reads getters that work out their values on the spot, mostly preferring metadata. Closing
 * the page cancels the source's loads through m_loads and makes late results be dropped. Playing
 * and favourites go out through the callbacks in m_actions, which may be unset.
 */
#include "screens/detail_screen.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "models/profile.h"
#include "screens/navigator.h"
#include "services/m3u_auto.h"
#include "services/source.h"
#include "services/tmdb.h"
#include "services/xtream.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// A decimal number as a provider writes it, surrounding spaces allowed; none for anything else.
std::optional<double> decimal(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "90" passes, with spaces around it too; "90.5", "90 min", an empty text and numbers beyond 64
// bits give none. Negative numbers pass, so callers check the range.
std::optional<qint64> wholeNumber(const QString &text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A field as the page shows it: a JSON null is as good as absent.
QString shownText(const ContentItem &item, quint16 field) {
    const std::optional<RecordValue> value = item.find(field);
    return value && value->type != ValueType::Null ? value->text() : QString();
}

// Where a season key stands: numbered seasons first (by number), then the specials, then
// seasons named without any number.
struct SeasonRank {
    // 0 for numbered seasons, 1 for specials, 2 for keys without digits, which is the default that
    // rankOf() returns when nothing matches.
    int group = 2;
    QString digits; // the number without leading zeros, compared by length, then by text
};

// Uses the first run of digits anywhere in the key: "Season 02" ranks as "2", "00" as a special,
// "Extras" last. The number stays text, so a very long one cannot overflow.
SeasonRank rankOf(const QString &key) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = number.match(key);
    if (!match.hasMatch())
        return {};
    QString digits = match.captured(0);
    // One digit has to remain, or "00" would end up empty and miss the test for "0" below.
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    return {digits == QLatin1String("0") ? 1 : 0, digits};
}

bool before(const SeasonRank &a, const SeasonRank &b) {
    if (a.group != b.group)
        return a.group < b.group;
    // Specials are equal among themselves, and so are keys without digits; the stable sort then
    // leaves them in the order they came.
    if (a.group != 0)
        return false;
    // With leading zeros gone, more digits mean a larger number, so "9" comes before "10".
    // Comparing the texts alone would turn them round.
    if (a.digits.size() != b.digits.size())
        return a.digits.size() < b.digits.size();
    return a.digits < b.digits;
}

} // namespace

QUrl DetailScreen::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/DetailScreenView.qml"));
}

DetailScreen::DetailScreen(ContentItem item, bool isSeries, std::shared_ptr<Source> source,
                           QString image, Actions actions, Navigator *navigator, QObject *parent)
    : QObject(parent), m_item(std::move(item)), m_isSeries(isSeries), m_source(std::move(source)),
      m_image(std::move(image)), m_actions(std::move(actions)), m_navigator(navigator) {
    connect(AppState::instance(), &AppState::langChanged, this, &DetailScreen::changed);
    if (m_navigator) {
        // The signal names the screen that closed, which may be another one. m_closed is set
        // before the cancel, so a coroutine resumed by it already sees the page as closed.
        connect(m_navigator, &Navigator::closed, this, [this](QObject *screen, const QVariant &) {
            if (screen == this) {
                m_closed = true;
                m_loads.cancel();
            }
        });
    }
    _fetchMetadata();
    // A series gets the panel's details in the same answer as its episodes, so only a film asks
    // for them separately.
    if (m_isSeries)
        _fetchEpisodes();
    else
        _fetchPanelDetails();
}

bool DetailScreen::isOpen() const {
    return !m_closed;
}

QCoro::Task<> DetailScreen::_fetchMetadata() {
    // An M3U entry carries "zelto_type"; such titles are never looked up.
    if (m_item.contains(u"zelto_type")) {
        // No signal is needed: this path has no wait before it, so it runs within the
        // constructor's call.
        m_metadataLoading = false;
        co_return;
    }
    QPointer<DetailScreen> self(this);
    std::optional<QJsonObject> found = co_await Tmdb::fetch(name(), m_isSeries, _year(m_item));
    // The lookup takes no cancel flag, so its answer can arrive after the page has closed or been
    // deleted, and is then dropped.
    if (!self || !isOpen())
        co_return;
    // An empty answer is stored too; the getters then fall back on the item and the panel.
    m_metadata = std::move(found);
    m_metadataLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> DetailScreen::_fetchEpisodes() {
    QPointer<DetailScreen> self(this);
    // What the load needs is copied before the first wait. The source stays alive and the id and
    // flag stay valid even if the page is deleted.
    const std::shared_ptr<Source> source = m_source;
    const CancelFlag cancel = m_loads.token();
    const QString seriesId = m_item.text(key::series_id);
    m_episodesLoading = true;
    // A panel's series answer holds the series' own details beside its episodes.
    m_panelLoading = !m_item.contains(u"zelto_type");
    Seasons seasons;
    std::optional<Record> info;
    // Having no source counts as a failed load: the loading flags are still cleared below, and no
    // seasons are set.
    bool failed = !source;
    if (source) {
        try {
            std::shared_ptr<XtreamAccount> account;
            if (m_panelLoading) {
                // Nothing has been awaited yet, so m_panelLoading and panel() can be used without
                // testing self.
                auto finding = panel();
                account = co_await std::move(finding);
            }
            if (account) {
                auto asking = account->seriesInfo(seriesId, cancel);
                XtreamAccount::SeriesInfo answer = co_await std::move(asking);
                seasons = std::move(answer.seasons);
                info = std::move(answer.info);
            } else {
                // Without a panel account the source itself gives the episodes, and info stays
                // empty.
                auto asking = source->seriesEpisodes(seriesId, cancel);
                seasons = co_await std::move(asking);
            }
        } catch (const LoadCancelled &) {
            // Leaves flags and seasons as they are; this class cancels its loads when the page
            // closes.
            co_return;
        } catch (const std::exception &) {
            failed = true;
        }
    }
    if (!self || !isOpen())
        co_return;
    // Called after a failure as well, since the panel's loading flag must be cleared then too.
    setPanelDetails(info);
    m_episodesLoading = false;
    if (!failed) {
        m_seasons = orderedSeasons(std::move(seasons));
        // The selection is made after sorting, so keys "0", "2", "1" open on "1". Without seasons
        // this leaves m_selected alone.
        if (!m_seasons.isEmpty())
            m_selected = m_seasons.constFirst().key;
    }
    Q_EMIT changed();
}

// Gives the panel account behind the source, or null when there is no source or it is neither of
// the two kinds tried here.
QCoro::Task<std::shared_ptr<XtreamAccount>> DetailScreen::panel() const {
    if (auto account = std::dynamic_pointer_cast<XtreamAccount>(m_source))
        co_return account;
    // A link that turned out to be a panel's playlist has the panel's details too.
    if (auto link = std::dynamic_pointer_cast<M3UAuto>(m_source)) {
        auto resolving = link->account();
        std::shared_ptr<XtreamAccount> account = co_await std::move(resolving);
        co_return account;
    }
    co_return std::shared_ptr<XtreamAccount>();
}

QCoro::Task<> DetailScreen::_fetchPanelDetails() {
    // A playlist's own entry carries all there is to know about it.
    if (m_item.contains(u"zelto_type") || !m_source)
        co_return;
    QPointer<DetailScreen> self(this);
    const std::shared_ptr<Source> source = m_source;
    const CancelFlag cancel = m_loads.token();
    const QString streamId = m_item.text(key::stream_id);
    m_panelLoading = true;
    std::optional<Record> info;
    try {
        auto finding = panel();
        const std::shared_ptr<XtreamAccount> account = co_await std::move(finding);
        // An item without a stream id cannot be asked about; info stays empty and just the loading
        // flag changes.
        if (account && !streamId.isEmpty()) {
            auto asking = account->vodInfo(streamId, cancel);
            info = co_await std::move(asking);
        }
    } catch (const LoadCancelled &) {
        co_return;
    } catch (const std::exception &) {
        // Without the panel's details the page shows what the item and the metadata have.
    }
    if (!self || !isOpen())
        co_return;
    setPanelDetails(info);
    Q_EMIT changed();
}

void DetailScreen::setPanelDetails(const std::optional<Record> &info) {
    m_panelLoading = false;
    // An empty answer leaves m_panel as it was, so detailText() keeps to the metadata unless
    // details arrived earlier.
    if (info)
        m_panel = panelTerms(info->toJsonObject());
}

namespace {

// The first of `members` with a text that is not empty once trimmed.
QString firstText(const QJsonObject &object, std::initializer_list<const char *> members) {
    for (const char *member : members) {
        const QJsonValue value = object.value(QLatin1String(member));
        // Nulls, lists, objects and booleans are passed over so that the next name gets its turn:
        // a null "plot" beside "description": "A heist" gives "A heist".
        if (value.isString() || value.isDouble()) {
            const QString text = jsonText(value).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}

// Minutes from "01:55:00", "95:00" (minutes and seconds) or a number of minutes.
std::optional<qint64> minutesOf(const QString &text) {
    const QStringList parts = text.split(u':');
    // A text without a colon is taken as a number of minutes as it stands.
    if (parts.size() == 1)
        return wholeNumber(text);
    qint64 seconds = 0;
    for (const QString &part : parts) {
        const std::optional<qint64> n = wholeNumber(part);
        // One part that is empty, negative, not a number or above 100000 makes the whole text
        // unusable.
        if (!n || *n < 0 || *n > 100000)
            return std::nullopt;
        seconds = seconds * 60 + *n;
    }
    return parts.size() == 2 ? seconds : seconds / 60;
}

} // namespace

// Puts a panel's details under the member names the metadata uses, so that detailText() can look
// up both with one name. Empty values are left out.
QJsonObject DetailScreen::panelTerms(const QJsonObject &info) {
    QJsonObject out;
    const auto put = [&out](const char *member, const QString &text) {
        if (!text.isEmpty())
            out.insert(QLatin1String(member), text);
    };
    // The overview is stored whole because plot() shortens it; the shorter facts are cut here.
    put("overview", firstText(info, {"plot", "description"}));
    put("genres", firstText(info, {"genre"}).left(kMaxFact));
    put("director", firstText(info, {"director"}).left(kMaxFact));
    put("cast", firstText(info, {"cast", "actors"}).left(kMaxFact));
    put("release_date",
        firstText(info, {"releasedate", "releaseDate", "release_date", "air_date"}).left(64));
    std::optional<qint64> minutes;
    // 6900 seconds give 115 minutes. Less than a minute counts as unknown, and the next member is
    // tried.
    if (const std::optional<qint64> seconds = wholeNumber(firstText(info, {"duration_secs"})))
        minutes = *seconds / 60;
    if (!minutes || *minutes < 1)
        minutes = minutesOf(firstText(info, {"duration"}));
    if (!minutes || *minutes < 1)
        minutes = wholeNumber(firstText(info, {"episode_run_time", "runtime"}));
    // Stored as text, which runningTime() reads back as a whole number.
    if (minutes && *minutes >= 1)
        out.insert(QStringLiteral("runtime"), QString::number(*minutes));
    std::optional<double> rating = decimal(firstText(info, {"rating"}));
    // A rating of 0 means unrated, so the five-based one is tried and doubled: 3.7 becomes 7.4, on
    // the scale of ten used throughout.
    if (!rating || *rating <= 0) {
        rating = decimal(firstText(info, {"rating_5based"}));
        if (rating)
            *rating *= 2;
    }
    if (rating && *rating > 0)
        out.insert(QStringLiteral("rating"), QString::number(*rating));
    return out;
}

QString DetailScreen::name() const {
    return m_item.text(key::name);
}

bool DetailScreen::placeholderDate(const QString &text) {
    return text.trimmed().startsWith(QLatin1String("1970-01-01"));
}

std::optional<QString> DetailScreen::_year(const ContentItem &item) {
    // Finds the first run that looks like a year from 1900 to 2099 anywhere in the text:
    // "2019-05-01" gives "2019".
    static const QRegularExpression year(QStringLiteral("(19|20)\\d{2}"));
    for (const quint16 field :
         {quint16(key::year), quint16(key::releaseDate), quint16(key::release_date)}) {
        if (!item.find(field))
            continue;
        const QString text = item.text(field);
        // Panels fill a date they do not know with the first day of 1970: no year at all.
        if (placeholderDate(text))
            return std::nullopt;
        const QRegularExpressionMatch match = year.match(text);
        if (match.hasMatch())
            return match.captured(0);
        return std::nullopt;
    }
    return std::nullopt;
}

double DetailScreen::_rating(const ContentItem &item, const std::optional<QJsonObject> &metadata,
                             const std::optional<QJsonObject> &panel) {
    // Metadata comes before the panel's details, and both before the item's own fields. A rating
    // of 0 or less is skipped, so the next place is tried.
    for (const std::optional<QJsonObject> &details : {metadata, panel}) {
        if (!details)
            continue;
        const std::optional<double> rated =
            decimal(jsonText(details->value(QLatin1String("rating"))));
        if (rated && *rated > 0)
            return *rated;
    }
    // The panel's rating out of 10 is the one its tiles show; the five-based one is rounder.
    if (item.contains(u"rating")) {
        if (const std::optional<double> ten = decimal(item.text(key::rating)); ten && *ten > 0)
            return *ten;
    }
    if (item.contains(u"rating_5based")) {
        // 3.9 out of five becomes 7.8; a negative value is raised to 0, which ratingText() shows
        // as no rating.
        if (const std::optional<double> five = decimal(item.text(key::rating_5based)))
            return std::max(0.0, *five * 2);
    }
    return 0;
}

QString DetailScreen::_added(const ContentItem &item) {
    // The item's "added" is used when it has one, otherwise the time of its last change.
    const quint16 field = item.contains(u"added") ? key::added : key::last_modified;
    if (!item.find(field))
        return QString();
    const std::optional<qint64> seconds = wholeNumber(item.text(field));
    if (!seconds || *seconds <= 0)
        return QString();
    // The seconds count from 1970 in UTC. The day shown is the local one, which can differ near
    // midnight.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC).toLocalTime();
    return at.isValid() ? at.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString DetailScreen::runningTime(const QJsonValue &runtime) {
    const std::optional<qint64> minutes = wholeNumber(jsonText(runtime));
    if (!minutes || *minutes < 1)
        return QString();
    // 115 gives "1h 55m", 120 gives "2h 0m" and 45 just "45m".
    const qint64 hours = *minutes / 60;
    const QString rest = QString::number(*minutes % 60) + u'm';
    return hours > 0 ? QString::number(hours) + QStringLiteral("h ") + rest : rest;
}

QStringList DetailScreen::starsFor(double rating) {
    // Ratings run to 10 over five stars: 7 becomes 3.5, that is three full stars, a half and an
    // empty one. The clamp keeps ratings out of range within the five stars.
    const double v = std::clamp(rating / 2, 0.0, 5.0);
    QStringList out;
    for (int i = 0; i < 5; ++i) {
        out.append(v >= i + 1     ? QStringLiteral("full")
                   : v >= i + 0.5 ? QStringLiteral("half")
                                  : QStringLiteral("empty"));
    }
    return out;
}

Seasons DetailScreen::orderedSeasons(Seasons seasons) {
    // Keys "10", "Extras", "0", "2" come out as "2", "10", "0", "Extras".
    std::stable_sort(seasons.begin(), seasons.end(), [](const Season &a, const Season &b) {
        return before(rankOf(a.key), rankOf(b.key));
    });
    return seasons;
}

QString DetailScreen::metaText(const char *member) const {
    return m_metadata ? jsonText(m_metadata->value(QLatin1String(member))) : QString();
}

// The choice is made for each member separately, so a plot from the metadata can stand beside a
// director from the panel.
QString DetailScreen::detailText(const char *member) const {
    const QString fromMeta = metaText(member);
    return !fromMeta.isEmpty() || !m_panel ? fromMeta
                                           : jsonText(m_panel->value(QLatin1String(member)));
}

QString DetailScreen::title() const {
    const QString fromMeta = metaText("title");
    return fromMeta.isEmpty() ? name() : fromMeta;
}

QString DetailScreen::poster() const {
    const QString fromMeta = metaText("poster");
    return fromMeta.isEmpty() ? m_image : fromMeta;
}

QString DetailScreen::backdrop() const {
    const QString url = metaText("backdrop");
    // A value that is not a full web address, such as a bare path, gives no backdrop.
    return url.startsWith(QLatin1String("http")) ? url : QString();
}

QString DetailScreen::infoLine() const {
    QString year = metaText("year");
    if (year.isEmpty())
        year = _year(m_item).value_or(QString());
    if (year.isEmpty() && m_panel) {
        // _year() works on items, so the release date is wrapped in a temporary one and goes
        // through the same placeholder check.
        ContentItem released;
        released.set(u"release_date", detailText("release_date"));
        year = _year(released).value_or(QString());
    }
    QString runtime =
        m_metadata ? runningTime(m_metadata->value(QLatin1String("runtime"))) : QString();
    // A metadata runtime of 0 also gives an empty text, so the panel's is used then too.
    if (runtime.isEmpty() && m_panel)
        runtime = runningTime(m_panel->value(QLatin1String("runtime")));
    QStringList parts{year, runtime, detailText("genres")};
    // Dropped before joining, so that a missing runtime leaves one bullet between year and genres
    // rather than two.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  \u2022  "));
}

QString DetailScreen::ratingText() const {
    const double value = rating();
    return value > 0 ? QString::number(value, 'f', 1) : QString();
}

QString DetailScreen::addedLine() const {
    const QString date = _added(m_item);
    return date.isEmpty() ? QString() : zelto::tr(QStringLiteral("Date Added: ")) + date;
}

QString DetailScreen::directorLine() const {
    const QString director = detailText("director");
    return director.isEmpty() ? QString() : zelto::tr(QStringLiteral("Director: ")) + director;
}

QString DetailScreen::releaseLine() const {
    const QString date = detailText("release_date");
    return date.isEmpty() || placeholderDate(date)
               ? QString()
               : zelto::tr(QStringLiteral("Release date: ")) + date;
}

QString DetailScreen::plot() const {
    QString text = detailText("overview");
    if (text.isEmpty())
        text = m_item.text(key::plot);
    // The ellipsis comes on top of the limit, so a shortened plot is kMaxPlot + 1 characters long.
    if (text.size() > kMaxPlot)
        text = text.left(kMaxPlot) + QChar(0x2026);
    return text;
}

bool DetailScreen::showCast() const {
    const QJsonValue list =
        m_metadata ? m_metadata->value(QLatin1String("cast_list")) : QJsonValue();
    return (list.isArray() && !list.toArray().isEmpty()) || !detailText("cast").isEmpty();
}

QString DetailScreen::castText() const {
    // Used only when there are no rows, so the cast is not shown twice. The cut is repeated here
    // because text from the metadata has not passed through panelTerms().
    return castRows().isEmpty() ? detailText("cast").left(kMaxFact) : QString();
}

QVariantList DetailScreen::castRows() const {
    QVariantList rows;
    if (!m_metadata)
        return rows;
    // A missing member, or one that is not a list, turns into an empty array and so gives no rows.
    const QJsonArray list = m_metadata->value(QLatin1String("cast_list")).toArray();
    for (const QJsonValue &entry : list) {
        // Counts rows taken, not entries seen, so skipped entries do not use up the limit.
        if (rows.size() >= kMaxCast)
            break;
        if (!entry.isObject())
            continue;
        const QJsonObject person = entry.toObject();
        rows.append(QVariantMap{{QStringLiteral("name"), jsonText(person.value("name"))},
                                {QStringLiteral("photo"), jsonText(person.value("photo"))}});
    }
    return rows;
}

QVariantList DetailScreen::seasonRows() const {
    QVariantList rows;
    const QString label = zelto::tr(QStringLiteral("Season "));
    for (const Season &season : m_seasons) {
        // The key goes along unchanged because selectSeason() compares it exactly; only the label
        // is translated.
        rows.append(QVariantMap{{QStringLiteral("key"), season.key},
                                {QStringLiteral("label"), label + season.key}});
    }
    return rows;
}

QList<ContentItem> DetailScreen::selectedEpisodes() const {
    if (!m_selected)
        return {};
    for (const Season &season : m_seasons) {
        // If two seasons share a key, the first one's episodes are given.
        if (season.key == *m_selected)
            return season.episodes;
    }
    return {};
}

// One row for each selected episode in the same order, which is what lets playEpisode() use the
// row as an index. An episode without a title reads like "3. Episode".
QVariantList DetailScreen::episodeRows() const {
    QVariantList rows;
    const QString untitled = zelto::tr(QStringLiteral("Episode"));
    for (const ContentItem &episode : selectedEpisodes()) {
        const QString title = shownText(episode, key::title);
        rows.append(bidi::line(bidi::ltr(shownText(episode, key::episode_num)) +
                                   QStringLiteral(". ") +
                                   bidi::isolate(title.isEmpty() ? untitled : title),
                               appLang()));
    }
    return rows;
}

bool DetailScreen::favourite() const {
    // An unset callback counts as not a favourite.
    return m_actions.isFav && m_actions.isFav();
}

QString DetailScreen::footer() const {
    // Why a lookup found nothing is the service's business: the page shows what it has.
    if (!m_metadata)
        return QString();
    return zelto::tr(
        QStringLiteral("This product uses the TMDB API but is not endorsed or certified by TMDB."));
}

void DetailScreen::watchNow() {
    if (!m_isSeries) {
        if (m_actions.onPlay)
            m_actions.onPlay();
        return;
    }
    // For a series this plays the first episode of the selected season.
    const QList<ContentItem> episodes = selectedEpisodes();
    if (episodes.isEmpty() || !m_actions.onPlayEpisode)
        return;
    // m_selected holds a value here: without a selection selectedEpisodes() is empty and the
    // method has already returned.
    m_actions.onPlayEpisode(episodes.constFirst(), *m_selected);
}

void DetailScreen::selectSeason(const QString &key) {
    const bool known = std::any_of(m_seasons.cbegin(), m_seasons.cend(),
                                   [&key](const Season &season) { return season.key == key; });
    // An unknown key is ignored, so the selection keeps naming a season that exists.
    if (!known)
        return;
    m_selected = key;
    Q_EMIT changed();
}

void DetailScreen::playEpisode(int row) {
    const QList<ContentItem> episodes = selectedEpisodes();
    // The row comes from the view and may be out of date after a change of season. The range test
    // also ensures that m_selected is set.
    if (row < 0 || row >= episodes.size() || !m_actions.onPlayEpisode)
        return;
    m_actions.onPlayEpisode(episodes.at(row), *m_selected);
}

QCoro::Task<> DetailScreen::_toggleFav() {
    if (!m_actions.toggleFav)
        co_return;
    QPointer<DetailScreen> self(this);
    co_await m_actions.toggleFav();
    if (!self || !isOpen())
        co_return;
    // The new state is not stored here; the signal makes the view call favourite(), which asks the
    // callback again.
    Q_EMIT changed();
}

void DetailScreen::close() {
    // Only asks the navigator. The page is marked closed and its loads cancelled when the closed
    // signal reaches the handler set in the constructor.
    if (m_navigator)
        m_navigator->close(this);
}

} // namespace zelto
