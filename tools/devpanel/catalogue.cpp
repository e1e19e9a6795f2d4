/*
 * Builds a fixed, invented line-up of channels, films and series from constant tables, and turns
 * it into the JSON answers of a panel. The constructor fills the lists once with consecutive ids;
 * the lookups and JSON builders are const and only read them. Guides are not stored: they are
 * computed for a time window from the channel's id and category, then wrapped into entries by the
 * full and short guide answers. Because ids, guide times and titles follow from table positions,
 * reordering or inserting table rows changes them for whatever comes later.
 */
#include "catalogue.h"

#include <QJsonDocument>

#include <array>

namespace zelto::devpanel {

namespace {

// One live category. Its position in kLive is the category index that channels carry, and the
// guide uses that index to find the show titles again.
struct LiveGroup {
    const char *category;
    // Base names; the constructor makes one channel from each name and suffix pair, so 10 groups
    // of 6 names with 5 suffixes give 300 channels.
    std::array<const char *, 6> names;
    // Titles the guide rotates through for every channel of the group.
    std::array<const char *, 6> shows;
};

// Arabic, French and Spanish names are there so that right-to-left text and accents show up in
// the lists as they do with real providers.
const LiveGroup kLive[] = {
    {"News",
     {"World News", "Daily Report", "Business Now", "Headline 24", "Metro News", "Global Eye"},
     {"Morning Briefing", "World Today", "Market Watch", "The Debate", "Evening Headlines",
      "Weather Outlook"}},
    {"Sports",
     {"Sport One", "Goal TV", "Racing Live", "Tennis Court", "Fight Night", "Arena Sports"},
     {"Match of the Week", "Goals Round-up", "Grand Prix Qualifying", "Centre Court", "Sports Desk",
      "Classic Finals"}},
    {"Movies 24/7",
     {"Cinema Classics", "Action Max", "Thriller Zone", "Romance Screen", "Family Movies",
      "Indie Films"},
     {"Midnight Express Train", "The Long Road Home", "City of Lights", "Silent Harbour",
      "The Last Summer", "Double Cross"}},
    {"Kids",
     {"Cartoon Town", "Little Stars", "Kids Club", "Toon Planet", "Junior TV", "Adventure Kids"},
     {"Robot Friends", "The Dragon Twins", "Counting with Milo", "Space Cadets", "Story Time",
      "Jungle Band"}},
    {"Documentary",
     {"Nature World", "History Vault", "Science Lab", "Planet Wild", "Ocean Deep",
      "Space Frontier"},
     {"Wild Coasts", "Empires of Stone", "How Things Work", "The Great Migration",
      "Secrets of the Reef", "Beyond the Moon"}},
    {"Music",
     {"Hit Radio TV", "Rock Classics", "Jazz Lounge", "Pop Charts", "Club Beats", "Country Road"},
     {"Top 40 Countdown", "Live at the Hall", "Late Night Jazz", "Video Hits", "Unplugged",
      "Festival Highlights"}},
    {"Entertainment",
     {"Comedy Stage", "Drama Plus", "Reality Live", "Game Show TV", "Talk Tonight",
      "Lifestyle One"},
     {"Stand-up Special", "The Quiz Hour", "Kitchen Masters", "Home Makeover", "Tonight Live",
      "Family Fortunes"}},
    {"Arabic",
     {"\u0627\u0644\u0623\u062e\u0628\u0627\u0631", "\u0627\u0644\u0631\u064a\u0627\u0636\u0629",
      "\u0627\u0644\u0623\u0641\u0644\u0627\u0645", "\u0627\u0644\u0623\u0637\u0641\u0627\u0644",
      "\u0648\u062b\u0627\u0626\u0642\u064a\u0629", "\u0645\u0648\u0633\u064a\u0642\u0649"},
     {"\u0646\u0634\u0631\u0629 \u0627\u0644\u0623\u062e\u0628\u0627\u0631",
      "\u0627\u0644\u0645\u0644\u0639\u0628",
      "\u0641\u064a\u0644\u0645 \u0627\u0644\u0633\u0647\u0631\u0629",
      "\u062d\u0643\u0627\u064a\u0627\u062a",
      "\u0639\u0627\u0644\u0645 \u0627\u0644\u0637\u0628\u064a\u0639\u0629",
      "\u0633\u0647\u0631\u0629 \u0645\u0648\u0633\u064a\u0642\u064a\u0629"}},
    {"French",
     {"Info France", "Sport Plus FR", "Cin\u00e9ma Club", "Jeunesse TV", "D\u00e9couverte",
      "Musique Live"},
     {"Le Journal", "T\u00e9l\u00e9matin", "Le Grand Match", "Les Aventuriers", "Cin\u00e9 du Soir",
      "Concert Priv\u00e9"}},
    {"Spanish",
     {"Noticias 24", "Deportes Total", "Cine Latino", "Infantil TV", "Documentales",
      "M\u00fasica Hoy"},
     {"Telediario", "El Partido", "Cine de Noche", "Aventuras", "Planeta Azul", "Conciertos"}},
};

// Each suffix repeats all six names of a group as further variants, so another entry here adds 60
// channels and moves the ids of every category after the first.
const char *const kSuffixes[] = {"", " HD", " FHD", " +1", " 4K"};

struct Title {
    const char *name;
    int year;
    const char *plot;
};

// One film category with its six titles; the genre is kept apart from the category name so that
// the two can differ.
struct VodGroup {
    const char *category;
    const char *genre;
    std::array<Title, 6> titles;
};

const VodGroup kVod[] = {
    {"Action",
     "Action",
     {{{"Steel Horizon", 2021, "A retired pilot is pulled back for one last flight."},
       {"Crossfire Avenue", 2019, "Two rival couriers race across a city in lockdown."},
       {"The Ninth Gate Run", 2023, "A getaway driver must outrun her own crew."},
       {"Iron Tide", 2017, "Smugglers and coast guards collide in a storm."},
       {"Redline", 2022, "A street racer goes undercover at a private track."},
       {"Zero Hour", 2015, "A bomb squad has sixty minutes to save a stadium."}}}},
    {"Comedy",
     "Comedy",
     {{{"Wedding Crashers Club", 2018, "Three friends plan the wrong wedding."},
       {"My Neighbour the Chef", 2020, "A food critic moves next to his harshest target."},
       {"Lost in the Suburbs", 2016, "A city family inherits a farm they cannot find."},
       {"The Accidental Mayor", 2022, "A write-in joke wins the election."},
       {"Office Olympics", 2014, "Two departments compete for the last parking space."},
       {"Grandma Goes Viral", 2024, "A knitting video turns a grandmother into a star."}}}},
    {"Drama",
     "Drama",
     {{{"The Quiet Harbour", 2019, "A lighthouse keeper writes letters he never sends."},
       {"Paper Lanterns", 2021, "Two sisters reopen their late father's print shop."},
       {"North of Winter", 2016, "A doctor returns to the village she left."},
       {"The Long Table", 2023, "One family dinner, three decades of secrets."},
       {"Glass Houses", 2012, "An architect designs the house that breaks her marriage."},
       {"Letters from Lisbon", 2020, "A translator finds her mother's hidden past."}}}},
    {"Science Fiction",
     "Science Fiction",
     {{{"Orbit Seven", 2022, "The crew of a mining station hears a signal from home."},
       {"The Memory Archive", 2018, "Memories can be sold, until one goes missing."},
       {"Red Dust", 2021, "The first farmers on Mars face their first winter."},
       {"Parallel Lines", 2017, "A train conductor keeps waking up in another city."},
       {"Starlight Protocol", 2024, "An AI negotiator talks down a rogue satellite."},
       {"After the Tide", 2015, "A drowned city is rebuilt by its last engineer."}}}},
    {"Family",
     "Family",
     {{{"The Great Treehouse", 2019, "Four kids build a treehouse that grows back."},
       {"Biscuit the Brave", 2021, "A small dog crosses the country to find his family."},
       {"Snow Day", 2016, "The town's children have one day to save the winter fair."},
       {"The Magic Bakery", 2023, "A baker's apprentice discovers a recipe book of spells."},
       {"Captain Puddle", 2018, "A boy and a duck sail a bathtub down the river."},
       {"Moonlight Circus", 2022, "A travelling circus performs only for the moon."}}}},
    {"Documentary",
     "Documentary",
     {{{"Rivers of Ice", 2020, "A year with the glaciers of the far north."},
       {"The Bee Keepers", 2018, "How small farms keep the world's bees alive."},
       {"Inside the Orchestra", 2022, "Backstage with musicians before a premiere."},
       {"Desert Bloom", 2017, "The week the desert flowers after rain."},
       {"Night Shift", 2021, "The people who keep a city running after midnight."},
       {"Made by Hand", 2023, "Craftspeople who refuse to use machines."}}}},
};

// A series in short form, from which the constructor generates every season and episode. The
// member with a default stays last, so that rows may leave it out.
struct ShowTemplate {
    const char *name;
    const char *genre;
    // Index into the series categories set in the constructor, from 0 to 2.
    int category;
    int year;
    // The number of the last season, not a count: a show with firstSeason 0 and seasons 10 has
    // eleven seasons, and with 3 episodes in each, 33 episodes.
    int seasons;
    int episodesPerSeason;
    const char *plot;
    const char *cast;
    // Season 0 holds the specials, as panels number them.
    int firstSeason = 1;
};

const ShowTemplate kShows[] = {
    {"Harbour Lights", "Drama", 0, 2019, 3, 6, "A coastal town's police station and its secrets.",
     "Ana Ruiz, Tom Hale, Mia Chen"},
    {"The Firm Next Door", "Comedy", 1, 2021, 2, 8,
     "Two rival law firms share one very small office.", "Omar Aziz, Lena Park"},
    {"Space Cadets", "Animation", 2, 2020, 2, 5, "Five young cadets learn to fly a starship.",
     "Kai Lopez, June Patel"},
    {"Northern Line", "Drama", 0, 2023, 1, 6, "A night train and the strangers who ride it.",
     "Sara Novak, Idris Mensah"},
    {"Kitchen Rules", "Comedy", 1, 2018, 3, 4, "A chaotic family restaurant and its regulars.",
     "Paolo Bianchi, Nora Fitz"},
    {"Dragon Twins", "Animation", 2, 2022, 2, 6, "Twin dragons guard a village of inventors.",
     "Lily Ng, Max Ortega"},
    // Ten seasons and the specials: panels list their keys as text, so "10" comes before "2".
    {"The Long Voyage", "Adventure", 0, 2012, 10, 3,
     "A research ship sails the world's oceans for ten years, and its crew grows up aboard.",
     "Ines Duarte, Karim Haddad, Yuki Sato, Olu Adeyemi", 0},
};

// Programme lengths in minutes, repeated in this order on every channel.
const int kDurations[] = {30, 60, 60, 90, 45, 120, 30, 60};
// Must equal the sum of kDurations, here 495 minutes. The guide jumps ahead by whole cycles of
// this length, so with a different sum the times would depend on where the requested window
// starts.
constexpr int kCycleMinutes = 30 + 60 + 60 + 90 + 45 + 120 + 30 + 60;

// Reduces a name to lower-case ASCII letters and digits: "World News HD" becomes "worldnewshd",
// and accented letters are dropped. A name with nothing left, such as a purely Arabic one, becomes
// "channel", so results are not unique by themselves.
QString slug(const QString &name) {
    QString out;
    for (const QChar c : name.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
    }
    return out.isEmpty() ? QStringLiteral("channel") : out;
}

// Local wall-clock time without a zone; guide entries carry epoch seconds beside it for an
// unambiguous moment.
QString panelTime(const QDateTime &at) {
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Encodes as UTF-8 first, so Arabic and accented text survives. Base64 output is plain ASCII,
// which makes the Latin-1 conversion lossless.
QString b64(const QString &text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

// Fills the categories, channels, films and series in table order. The lookups by id turn an id
// back into a list position, so entries must be appended one by one with no gap in the numbers.
Catalogue::Catalogue() {
    for (const LiveGroup &group : kLive)
        m_liveCategories.append(QString::fromUtf8(group.category));
    // Runs on across categories, unlike the loop counters below, so that ids stay consecutive over
    // the whole list.
    int index = 0;
    for (int category = 0; category < int(std::size(kLive)); ++category) {
        // The suffix loop lies outside the name loop, so a category lists its six plain names
        // first, then the six HD ones, and so on. The first HD channel of Sports has index 30 + 6
        // = 36, hence stream id 1037 and number 37.
        for (const char *suffix : kSuffixes) {
            for (const char *base : kLive[category].names) {
                Channel channel;
                channel.streamId = 1001 + index;
                channel.num = index + 1;
                channel.name = QString::fromUtf8(base) + QString::fromUtf8(suffix);
                channel.category = category;
                // Every third channel offers an archive, starting with 1001 and 1004, so both
                // kinds occur in each category.
                channel.archive = index % 3 == 0;
                // The stream id keeps guide ids distinct where slugs coincide, as with the Arabic
                // names. The first channel gets "worldnews1001.zelto".
                channel.epgId = slug(channel.name) + QString::number(channel.streamId) +
                                QStringLiteral(".zelto");
                m_channels.append(channel);
                ++index;
            }
        }
    }

    int movieIndex = 0;
    for (int category = 0; category < int(std::size(kVod)); ++category) {
        m_vodCategories.append(QString::fromUtf8(kVod[category].category));
        for (const Title &title : kVod[category].titles) {
            Movie movie;
            // The 36 films take 5001 to 5036, well apart from the channels' 1001 to 1300.
            movie.streamId = 5001 + movieIndex;
            movie.name = QString::fromUtf8(title.name);
            movie.year = title.year;
            movie.genre = QString::fromUtf8(kVod[category].genre);
            movie.plot = QString::fromUtf8(title.plot);
            // The remainder is 0, 7, 14, 21 or 28, so ratings cycle through 5.5, 6.2, 6.9, 7.6 and
            // 8.3.
            movie.rating = 5.5 + (movieIndex * 7 % 35) / 10.0;
            movie.category = category;
            // Lengths fall between 88 and 137 minutes; film index 4 gives 52 % 50 = 2, so 90
            // minutes.
            movie.minutes = 88 + movieIndex * 13 % 50;
            // Epoch seconds, each film five days after the one before, so sorting by date added
            // has a definite order.
            movie.added = 1700000000 + qint64(movieIndex) * 86400 * 5;
            m_movies.append(movie);
            ++movieIndex;
        }
    }

    // The order matters: the category numbers in kShows index this list.
    m_seriesCategories = {QStringLiteral("Drama Series"), QStringLiteral("Comedy Series"),
                          QStringLiteral("Kids Series")};
    int showIndex = 0;
    for (const ShowTemplate &show : kShows) {
        Series series;
        series.seriesId = 701 + showIndex;
        series.name = QString::fromUtf8(show.name);
        series.genre = QString::fromUtf8(show.genre);
        series.plot = QString::fromUtf8(show.plot);
        series.cast = QString::fromUtf8(show.cast);
        series.year = show.year;
        series.rating = 6.8 + showIndex * 0.3;
        series.category = show.category;
        series.seasons = show.seasons;
        series.firstSeason = show.firstSeason;
        // Starts at firstSeason, so a show with specials gets season 0 as well; the end is
        // inclusive.
        for (int season = show.firstSeason; season <= show.seasons; ++season) {
            for (int number = 1; number <= show.episodesPerSeason; ++number) {
                Episode episode;
                // Seasons from 10 on take a wider id, so that ids never meet another series'.
                const int id = season >= 10 ? series.seriesId * 10000 + season * 100 + number
                                            : series.seriesId * 1000 + season * 100 + number;
                // Series 701, season 1, episode 2 gives 701102. Season 10, episode 1 of series 707
                // gives 7071001; the shorter form would have given 708001, which falls in the
                // range of series 708. Episode numbers must stay below 100 to keep clear of the
                // next season.
                episode.id = QString::number(id);
                episode.season = season;
                episode.number = number;
                // Season and number are padded to two digits, as in "Harbour Lights S01E02". The
                // name is filled in first, so it must not itself contain a marker such as %2.
                episode.title = QStringLiteral("%1 S%2E%3")
                                    .arg(series.name)
                                    .arg(season, 2, 10, QLatin1Char('0'))
                                    .arg(number, 2, 10, QLatin1Char('0'));
                episode.plot = QStringLiteral("Season %1, episode %2 of %3.")
                                   .arg(season)
                                   .arg(number)
                                   .arg(series.name);
                series.episodes.append(episode);
            }
        }
        m_series.append(series);
        ++showIndex;
    }
}

// Finds a channel by subtracting the first id instead of searching, which relies on the
// constructor's gapless numbering. Unknown ids give nullptr; otherwise the pointer leads into the
// catalogue's own list and must not outlive it.
const Channel *Catalogue::channel(int streamId) const {
    const int at = streamId - 1001;
    return at >= 0 && at < m_channels.size() ? &m_channels[at] : nullptr;
}

// Works like the channel lookup, with 5001 as the first id; this base must match the one in the
// constructor.
const Movie *Catalogue::movie(int streamId) const {
    const int at = streamId - 5001;
    return at >= 0 && at < m_movies.size() ? &m_movies[at] : nullptr;
}

// The same arithmetic with base 701, also tied to the constructor.
const Series *Catalogue::seriesById(int seriesId) const {
    const int at = seriesId - 701;
    return at >= 0 && at < m_series.size() ? &m_series[at] : nullptr;
}

// Searches through all series, since episode ids come in two widths and cannot be turned into a
// position by one subtraction. The id is compared as text, so it must match exactly. Either both
// pointers are set or both are null, and the series comes along because an episode holds no link
// back to it.
std::pair<const Series *, const Episode *> Catalogue::episode(const QString &id) const {
    for (const Series &series : m_series) {
        for (const Episode &episode : series.episodes) {
            if (episode.id == id)
                return {&series, &episode};
        }
    }
    return {nullptr, nullptr};
}

// Ids are positions counted from 1, matching the "category + 1" in the stream and series lists.
// Live, film and series categories each count from 1, so an id has meaning only together with its
// kind.
QJsonArray Catalogue::categoriesJson(const QStringList &names) {
    QJsonArray out;
    for (int i = 0; i < names.size(); ++i) {
        out.append(QJsonObject{{"category_id", QString::number(i + 1)},
                               {"category_name", names[i]},
                               {"parent_id", 0}});
    }
    return out;
}

// Lists all channels in catalogue order. Several numbers and flags are sent as text while "num"
// and "stream_id" are real numbers, so changing a value's type here changes what clients have to
// parse.
QJsonArray Catalogue::liveStreamsJson() const {
    QJsonArray out;
    for (const Channel &channel : m_channels) {
        const QString category = QString::number(channel.category + 1);
        out.append(QJsonObject{
            {"num", channel.num},
            {"name", channel.name},
            {"stream_type", "live"},
            {"stream_id", channel.streamId},
            {"stream_icon", ""},
            {"epg_channel_id", channel.epgId},
            {"added", "1700000000"},
            {"is_adult", "0"},
            {"category_id", category},
            {"category_ids", QJsonArray{channel.category + 1}},
            {"custom_sid", ""},
            {"tv_archive", channel.archive ? "1" : "0"},
            {"direct_source", ""},
            {"tv_archive_duration", channel.archive ? QString::number(kArchiveDays) : "0"},
            {"thumbnail", ""}});
    }
    return out;
}

// The posters argument is a prefix to which the id and ".png" are appended directly, so it has to
// end with whatever separator the address needs.
QJsonArray Catalogue::vodStreamsJson(const QString &posters) const {
    QJsonArray out;
    int num = 0;
    for (const Movie &movie : m_movies) {
        const QString category = QString::number(movie.category + 1);
        out.append(QJsonObject{
            {"num", ++num},
            {"name", QStringLiteral("%1 (%2)").arg(movie.name).arg(movie.year)},
            {"title", movie.name},
            {"year", QString::number(movie.year)},
            {"stream_type", "movie"},
            {"stream_id", movie.streamId},
            {"stream_icon", posters + QString::number(movie.streamId) + QStringLiteral(".png")},
            {"rating", QString::number(movie.rating, 'f', 1)},
            {"rating_5based", movie.rating / 2},
            {"added", QString::number(movie.added)},
            {"is_adult", "0"},
            {"category_id", category},
            {"category_ids", QJsonArray{movie.category + 1}},
            {"container_extension", "mp4"},
            {"custom_sid", QJsonValue::Null},
            {"direct_source", ""},
            {"plot", movie.plot},
            {"genre", movie.genre}});
    }
    return out;
}

// Lists the series without their seasons and episodes, which only the per-series answer carries.
// The posters prefix is used as for films, here with the series id.
QJsonArray Catalogue::seriesJson(const QString &posters) const {
    QJsonArray out;
    int num = 0;
    for (const Series &series : m_series) {
        out.append(QJsonObject{
            {"num", ++num},
            {"name", series.name},
            {"series_id", series.seriesId},
            {"cover", posters + QString::number(series.seriesId) + QStringLiteral(".png")},
            {"plot", series.plot},
            {"cast", series.cast},
            {"director", "Demo Studio"},
            {"genre", series.genre},
            {"releaseDate", QStringLiteral("%1-03-01").arg(series.year)},
            {"last_modified", "1710000000"},
            {"rating", QString::number(series.rating, 'f', 1)},
            {"rating_5based", series.rating / 2},
            {"backdrop_path", QJsonArray{}},
            {"youtube_trailer", ""},
            {"episode_run_time", "42"},
            {"category_id", QString::number(series.category + 1)},
            {"category_ids", QJsonArray{series.category + 1}}});
    }
    return out;
}

// Builds the details of one series: a list of seasons, the general info, and the episodes grouped
// by season. Unlike the prefix taken by the lists, cover is used as it stands.
QJsonObject Catalogue::seriesInfoJson(const Series &series, const QString &cover) const {
    QJsonArray seasons;
    QJsonObject episodes;
    // Each season scans all episodes of the series and keeps its own, so the result needs no
    // particular order between seasons; within one season the stored order is kept.
    for (int season = series.firstSeason; season <= series.seasons; ++season) {
        QJsonArray list;
        for (const Episode &episode : series.episodes) {
            if (episode.season != season)
                continue;
            list.append(QJsonObject{{"id", episode.id},
                                    {"episode_num", episode.number},
                                    {"title", episode.title},
                                    {"container_extension", "mp4"},
                                    {"info", QJsonObject{{"duration_secs", 2520},
                                                         {"duration", "00:42:00"},
                                                         {"plot", episode.plot},
                                                         {"rating", series.rating}}},
                                    {"custom_sid", ""},
                                    {"added", "1710000000"},
                                    {"season", season},
                                    {"direct_source", ""}});
        }
        seasons.append(
            QJsonObject{{"season_number", season},
                        {"name", season == 0 ? QStringLiteral("Specials")
                                             : QStringLiteral("Season %1").arg(season)},
                        {"episode_count", list.size()},
                        {"air_date", QStringLiteral("%1-03-01").arg(series.year + season - 1)},
                        {"cover", ""}});
        // The keys are season numbers as text, because JSON objects have only string keys.
        episodes.insert(QString::number(season), list);
    }
    const QJsonObject info{{"name", series.name},
                           {"cover", cover},
                           {"plot", series.plot},
                           {"cast", series.cast},
                           {"director", "Demo Studio"},
                           {"genre", series.genre},
                           {"releaseDate", QStringLiteral("%1-03-01").arg(series.year)},
                           {"rating", QString::number(series.rating, 'f', 1)},
                           {"backdrop_path", QJsonArray{}},
                           {"episode_run_time", "42"},
                           {"category_id", QString::number(series.category + 1)}};
    return QJsonObject{{"seasons", seasons}, {"info", info}, {"episodes", episodes}};
}

// Computes the programmes that overlap the window from "from" up to but not including "to". Those
// crossing an edge are returned whole, with their real start and stop, so the first may begin
// before the window and the last may end after it.
QList<Programme> Catalogue::programmes(const Channel &channel, const QDateTime &from,
                                       const QDateTime &to) const {
    // Guides are laid out in a fixed cycle from a fixed anchor, shifted per channel, so that the
    // same programme has the same times on every request and every run.
    const QDateTime anchor =
        QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(channel.streamId % 8) * 15 * 60);
    const qint64 cycle = qint64(kCycleMinutes) * 60;
    // Skips whole cycles so that the loop need not walk from the anchor, and backs off by one as a
    // margin. With "from" 1,000,000 seconds after the anchor and a cycle of 29,700, the division
    // gives 33, so 32 cycles are skipped and the walk starts at 950,400. A window before the
    // anchor yields a negative number, which is raised to 0, so no programme ever starts before
    // the anchor.
    const qint64 cycles = qMax<qint64>(0, anchor.secsTo(from) / cycle - 1);
    QDateTime start = anchor.addSecs(cycles * cycle);
    // Must count every programme skipped, eight per cycle, because length and title both depend on
    // it; 32 cycles give index 256, the same value a walk from the anchor would reach.
    qint64 index = cycles * qint64(std::size(kDurations));
    const auto &shows = kLive[channel.category].shows;
    QList<Programme> out;
    while (start < to) {
        const int minutes = kDurations[index % qint64(std::size(kDurations))];
        const QDateTime stop = start.addSecs(qint64(minutes) * 60);
        // A programme that ends exactly at the start of the window is left out.
        if (stop > from) {
            Programme programme;
            programme.start = start;
            programme.stop = stop;
            // Adding the stream id gives neighbouring channels of a category different titles in
            // the same slot. Eight lengths against six titles means the pairing of the two repeats
            // only after 24 programmes, or three cycles.
            programme.title =
                QString::fromUtf8(shows[(index + channel.streamId) % qint64(shows.size())]);
            programme.description = QStringLiteral("%1 on %2: %3 minutes.")
                                        .arg(programme.title, channel.name)
                                        .arg(minutes);
            out.append(programme);
        }
        // The next programme starts where this one stops, so the guide has neither gaps nor
        // overlaps.
        start = stop;
        ++index;
    }
    return out;
}

// Turns one programme into a listing. The caller passes now in, so all entries of one answer are
// judged against the same moment.
QJsonObject Catalogue::guideEntry(const Channel &channel, const Programme &programme,
                                  const QDateTime &now) const {
    // The start counts as current and the stop does not, so at a changeover only the new programme
    // is marked.
    const bool current = programme.start <= now && now < programme.stop;
    const bool archived =
        channel.archive && programme.stop <= now && programme.start >= now.addDays(-kArchiveDays);
    // The id is the start in minutes since the epoch. It is unique within a channel, where starts
    // lie at least 30 minutes apart, but two channels can share it.
    return QJsonObject{{"id", QString::number(programme.start.toSecsSinceEpoch() / 60)},
                       {"epg_id", QString::number(channel.streamId)},
                       {"title", b64(programme.title)},
                       {"lang", "en"},
                       {"start", panelTime(programme.start)},
                       {"end", panelTime(programme.stop)},
                       {"description", b64(programme.description)},
                       {"channel_id", channel.epgId},
                       {"start_timestamp", QString::number(programme.start.toSecsSinceEpoch())},
                       {"stop_timestamp", QString::number(programme.stop.toSecsSinceEpoch())},
                       {"now_playing", current ? 1 : 0},
                       {"has_archive", archived ? 1 : 0}};
}

// Covers yesterday, today and tomorrow by the local calendar: on the 10th it runs from midnight at
// the start of the 9th to midnight at the start of the 12th.
QJsonObject Catalogue::fullGuideJson(const Channel &channel, const QDateTime &now) const {
    const QDate today = now.toLocalTime().date();
    const QDateTime from(today.addDays(-1), QTime(0, 0));
    const QDateTime to(today.addDays(2), QTime(0, 0));
    QJsonArray listings;
    for (const Programme &programme : programmes(channel, from, to))
        listings.append(guideEntry(channel, programme, now));
    return QJsonObject{{"epg_listings", listings}};
}

// Lists what is on now and next, up to limit entries and no further than programmes starting
// within a day. The running programme comes first, since it stops after now.
QJsonObject Catalogue::shortGuideJson(const Channel &channel, const QDateTime &now,
                                      int limit) const {
    QJsonArray listings;
    for (const Programme &programme : programmes(channel, now, now.addDays(1))) {
        // Checked before adding, so a limit of zero or less gives an empty list.
        if (listings.size() >= limit)
            break;
        QJsonObject entry = guideEntry(channel, programme, now);
        // The short form is the full entry without these two flags, so any new field in guideEntry
        // appears here too unless it is removed as well.
        entry.remove(QStringLiteral("now_playing"));
        entry.remove(QStringLiteral("has_archive"));
        listings.append(entry);
    }
    return QJsonObject{{"epg_listings", listings}};
}

} // namespace zelto::devpanel
