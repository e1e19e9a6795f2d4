/*
 * Makes up a provider's channels, movies and series from nothing but an item's index. The index is
 * hashed once for the category and once for the name, year, rating and other details, and the
 * pieces are picked from fixed tables by different bits of that hash. The list methods write JSON
 * text straight into one buffer, while the lookups by id turn the id back into an index and build
 * a single record. Both sides must use the same seeds, shifts and tables, or a record would
 * disagree with its entry in the list.
 */
#include "scaled_catalogue.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zelto::devpanel {

namespace {

// Category names as providers write them: a region prefix, mostly English, some in Arabic or
// French, a few with emoji. Later categories hold fewer items, so the Arabic and French ones
// come last to keep their share small.
const char *const kLiveCategories[] = {
    "UK | News",
    "UK | Sports",
    "UK | Entertainment",
    "UK | Movies",
    "UK | Kids",
    "UK | Documentary",
    "USA | News",
    "USA | Sports",
    "USA | Entertainment",
    "USA | Movies",
    "USA | Local",
    "CA | General",
    "AU | General",
    "IE | General",
    "DE | Allgemein",
    "IT | Generale",
    "ES | Generales",
    "ES | Deportes",
    "PT | Geral",
    "NL | Algemeen",
    "TR | Ulusal",
    "IN | Hindi",
    "PK | Urdu",
    "LATAM | General",
    "\u26bd Football Events",
    "\U0001f3c0 Basketball",
    "\U0001f3ac Cinema 24/7",
    "\U0001f3b5 Music",
    "Religious",
    "Weather",
    "Shopping",
    "Radio",
    "FR | G\u00e9n\u00e9ralistes",
    "FR | Cin\u00e9ma",
    "FR | Sport",
    "FR | Jeunesse",
    "AR | \u0623\u062e\u0628\u0627\u0631",
    "AR | \u0631\u064a\u0627\u0636\u0629",
    "AR | \u0623\u0641\u0644\u0627\u0645",
    "AR | \u0623\u0637\u0641\u0627\u0644",
};

// The position in this table is the 0-based category, and the lists write it plus one as the
// category id. The order also sets the sizes: with 30 entries the first takes about 18 in 100
// movies and the last under 2. Adding or removing an entry changes the sizes and moves many movies
// to another category.
const char *const kVodCategories[] = {
    "Action",
    "Adventure",
    "Animation",
    "Comedy",
    "Crime",
    "Documentary",
    "Drama",
    "Family",
    "Fantasy",
    "History",
    "Horror",
    "Music",
    "Mystery",
    "Romance",
    "Science Fiction",
    "Thriller",
    "War",
    "Western",
    "4K UHD",
    "New Releases",
    "Classics",
    "Stand-up",
    "Bollywood",
    "Turkish Films",
    "Films fran\u00e7ais",
    "Cin\u00e9ma d'auteur",
    "\u0623\u0641\u0644\u0627\u0645 \u0639\u0631\u0628\u064a\u0629",
    "\u0623\u0641\u0644\u0627\u0645 \u0645\u062f\u0628\u0644\u062c\u0629",
    "\U0001f384 Christmas",
    "\U0001f47b Halloween",
};

// The two string pieces without a comma between them are joined by the compiler into one Arabic
// category name. A comma there would split the name into two categories and shift the ids of those
// after it.
const char *const kSeriesCategories[] = {
    "Drama Series",
    "Comedy Series",
    "Crime Series",
    "Sci-Fi Series",
    "Kids Series",
    "Anime",
    "Documentary Series",
    "Reality TV",
    "Mini-series",
    "Turkish Series",
    "Korean Drama",
    "Spanish Series",
    "Telenovelas",
    "British Series",
    "Classic TV",
    "S\u00e9ries fran\u00e7aises",
    "\u0645\u0633\u0644\u0633\u0644\u0627\u062a "
    "\u0639\u0631\u0628\u064a\u0629",
    "\u0645\u0633\u0644\u0633\u0644\u0627\u062a \u062a\u0631\u0643\u064a\u0629",
    "\U0001f525 Trending",
    "\U0001f3c6 Award Winners",
    "Sitcoms",
    "Thriller Series",
    "Medical Dramas",
    "Fantasy Series",
};

const char *const kBrands[] = {"Star",  "Nova",  "Prime",  "Metro", "Astra", "Vista",
                               "Zen",   "Pulse", "Orbit",  "Delta", "Atlas", "Echo",
                               "Crest", "Lumen", "Vertex", "Harbor"};
const char *const kGenres[] = {"News",  "Sport", "Movies", "Life", "Kids", "Docs",
                               "Music", "Plus",  "One",    "Max",  "Go",   "Live"};
// Repeated entries act as weights: " HD" fills three of the eight places and the empty one two, so
// plain and HD names are the commonest. The leading space belongs to the text, so the quality is
// appended directly and an empty one leaves no trailing space.
const char *const kQualities[] = {"", " HD", " FHD", " HD", "", " 4K", " SD", " HD"};
const char *const kArabicChannels[] = {"\u0642\u0646\u0627\u0629",
                                       "\u0627\u0644\u0623\u0648\u0644\u0649",
                                       "\u0627\u0644\u0645\u0633\u0644\u0633\u0644\u0627\u062a",
                                       "\u0627\u0644\u0631\u064a\u0627\u0636\u064a\u0629"};
const char *const kFrenchChannels[] = {"T\u00e9l\u00e9", "Cin\u00e9", "Cha\u00eene",
                                       "D\u00e9couverte"};
const char *const kEmoji[] = {"\u26bd",     "\U0001f3ac", "\U0001f3b5",
                              "\U0001f4fa", "\u2b50",     "\U0001f525"};

const char *const kAdjectives[] = {
    "Silent",  "Broken",   "Golden",   "Hidden",  "Last",     "Midnight",  "Crimson", "Frozen",
    "Distant", "Burning",  "Lonely",   "Secret",  "Wild",     "Endless",   "Fallen",  "Shattered",
    "Quiet",   "Electric", "Northern", "Lost",    "Paper",    "Iron",      "Velvet",  "Hollow",
    "Bright",  "Savage",   "Gentle",   "Eternal", "Restless", "Forgotten", "Scarlet", "Silver"};
const char *const kNouns[] = {"Harbour",  "Empire",  "Garden",  "River",   "Kingdom", "Promise",
                              "Horizon",  "Storm",   "Signal",  "Witness", "Highway", "Frontier",
                              "Orchard",  "Mirror",  "Compass", "Circus",  "Lantern", "Valley",
                              "Protocol", "Tide",    "Station", "Summer",  "Winter",  "Archive",
                              "Shadow",   "Crown",   "Island",  "Letter",  "Machine", "Heart",
                              "Border",   "Dynasty", "Orbit",   "Canyon",  "Legacy",  "Voyage"};
const char *const kArabicTitles[] = {
    "\u0627\u0644\u0637\u0631\u064a\u0642", "\u0627\u0644\u0628\u062d\u0631",
    "\u0627\u0644\u0642\u0644\u0639\u0629", "\u0627\u0644\u0630\u0627\u0643\u0631\u0629",
    "\u0627\u0644\u0635\u062d\u0631\u0627\u0621"};
const char *const kFrenchTitles[] = {"Le Dernier \u00c9t\u00e9", "La Maison du Lac",
                                     "Les Enfants du Port", "Un Hiver \u00e0 Paris",
                                     "La V\u00e9rit\u00e9 Cach\u00e9e"};
// Six of the eight places are empty, so about a quarter of the titles that take a sequel get a
// numeral.
const char *const kSequels[] = {"", "", "", "", " II", "", " III", ""};
const char *const kCast[] = {"Ana Ruiz",   "Tom Hale",     "Mia Chen",   "Omar Aziz",
                             "Lena Park",  "Kai Lopez",    "June Patel", "Idris Mensah",
                             "Sara Novak", "Paolo Bianchi"};

// Takes the array by reference so that its length is part of the type; a plain pointer does not
// compile here instead of giving a wrong count.
template <typename T, size_t N> constexpr int countOf(const T (&)[N]) {
    return int(N);
}

// A well-mixed number from an index, so that neighbouring items differ in every respect.
quint32 mix(quint32 x) {
    // The shifts and the multiplications by odd numbers can each be undone in 32 bits, so two
    // different seeds never give the same result. Overflow is intended and well defined, because
    // the type is unsigned. Changing any constant here renames and regroups the whole catalogue.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Categories of very different sizes, as with real providers: the first few hold most items.
int skewed(quint32 hash, int categories) {
    // Squaring a fraction between 0 and 1 pushes it towards 0, which favours the low categories.
    // With 40 categories, a remainder of 50000 gives 0.5, then 0.25, then category 10, so half of
    // all items fall into the first ten. The upper bound keeps the result a valid table index
    // whatever the rounding does.
    const double u = double(hash % 100000) / 100000.0;
    return std::min(categories - 1, int(u * u * categories));
}

// Which language a name is in: one in a hundred each Arabic, French and with an emoji, unless
// the category already says.
enum class Tongue { English, Arabic, French, Emoji };

// The category is asked first and the hash only when the category does not decide.
Tongue tongueOf(quint32 hash, const char *category) {
    const QByteArray name(category);
    // The Arabic word is matched inside the name because the movie and series categories carry no
    // region prefix.
    if (name.startsWith("AR |") || name.contains("\u0639\u0631\u0628\u064a\u0629"))
        return Tongue::Arabic;
    // Matching the masculine form also catches "Séries françaises", whose text contains it. A
    // category such as "Cinéma d'auteur" matches neither test and goes on to the roll.
    if (name.startsWith("FR |") || name.contains("fran\u00e7ais"))
        return Tongue::French;
    // Of the 60 equally likely rolls, 0 to 2 give Arabic, 3 to 5 French, 6 and 7 an emoji, and the
    // remaining 52 English.
    const int roll = int(hash % 60);
    return roll < 3   ? Tongue::Arabic
           : roll < 6 ? Tongue::French
           : roll < 8 ? Tongue::Emoji
                      : Tongue::English;
}

// JSON text writing for fixed shapes: only strings need care.
class Writer {
public:
    // The reserve is an estimate that saves repeated growing; the buffer still grows when the text
    // turns out longer.
    explicit Writer(qsizetype reserve) { m_out.reserve(reserve); }

    // Appends the text unescaped, so it is meant for JSON syntax and for values known to need no
    // escaping. Anything else goes through string().
    Writer &raw(const char *text) {
        m_out.append(text);
        return *this;
    }
    Writer &raw(const QByteArray &text) {
        m_out.append(text);
        return *this;
    }
    // The longest value, the lowest 64-bit number, takes 20 characters and the closing zero, which
    // fits the 24 bytes.
    Writer &number(qint64 value) {
        char buffer[24];
        const int length =
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        m_out.append(buffer, length);
        return *this;
    }
    Writer &decimal(double value) {
        char buffer[32];
        const int length = std::snprintf(buffer, sizeof buffer, "%.1f", value);
        m_out.append(buffer, length);
        return *this;
    }
    // A quoted string; the texts come from the tables above, which hold no quotes or
    // backslashes, but control characters and quotes are escaped all the same.
    Writer &string(const QByteArray &text) {
        m_out.append('"');
        // Works byte by byte on UTF-8. Bytes of 0x80 and above belong to longer characters and are
        // copied unchanged.
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                m_out.append('\\');
                // The cast below matters where char is signed: without it the bytes of Arabic or
                // accented letters would be negative, count as below 0x20 and be written as
                // control escapes.
                m_out.append(c);
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                m_out.append(buffer, 6);
            } else {
                m_out.append(c);
            }
        }
        m_out.append('"');
        return *this;
    }
    // For fields that hold a number as JSON text: category 5 is written as "5" with its quotes.
    Writer &quotedNumber(qint64 value) {
        m_out.append('"');
        number(value);
        m_out.append('"');
        return *this;
    }
    // Hands the buffer over without copying it, which matters for lists of hundreds of megabytes.
    // Call it last, since the writer's text is gone afterwards.
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Builds a name from separate bit ranges of one hash: the low bits give the number from 1 to 20,
// and higher ones the quality, language, brand and genre. Both the live list and channel() call it
// with the same index and category, which keeps their names equal.
QByteArray channelName(int index, int category, const char *categoryName) {
    // The seed is odd for channels and even for movies and series, so a channel never shares its
    // hash with either of them.
    const quint32 h = mix(quint32(index) * 2u + 1u);
    const QByteArray number = QByteArray::number(int(h % 20) + 1);
    const QByteArray quality(kQualities[(h >> 8) % countOf(kQualities)]);
    switch (tongueOf(h >> 4, categoryName)) {
    case Tongue::Arabic:
        // The first piece is made a QByteArray so that + joins text; two plain character pointers
        // cannot be added.
        return QByteArray(kArabicChannels[(h >> 12) % countOf(kArabicChannels)]) + ' ' + number +
               quality;
    case Tongue::French:
        return QByteArray(kFrenchChannels[(h >> 12) % countOf(kFrenchChannels)]) + ' ' +
               kBrands[(h >> 16) % countOf(kBrands)] + ' ' + number + quality;
    case Tongue::Emoji:
        return QByteArray(kEmoji[(h >> 12) % countOf(kEmoji)]) + ' ' +
               kBrands[(h >> 16) % countOf(kBrands)] + ' ' + kGenres[category % countOf(kGenres)] +
               ' ' + number;
    case Tongue::English:
        break;
    }
    // The category shifts the genre, but the hash is added to it, so channels of one category
    // still differ in genre. The emoji names above use the category alone and share one genre per
    // category.
    return QByteArray(kBrands[(h >> 16) % countOf(kBrands)]) + ' ' +
           kGenres[(category + (h >> 20)) % countOf(kGenres)] + ' ' + number + quality;
}

// Names movies and series alike from the caller's hash and category. Titles can repeat, for
// instance there are just 5 times 9 Arabic ones, so records are told apart by id and never by
// title.
QByteArray title(quint32 h, const char *categoryName) {
    switch (tongueOf(h >> 3, categoryName)) {
    case Tongue::Arabic:
        return QByteArray(kArabicTitles[(h >> 7) % countOf(kArabicTitles)]) + ' ' +
               QByteArray::number(int(h % 9) + 1);
    case Tongue::French:
        return QByteArray(kFrenchTitles[(h >> 7) % countOf(kFrenchTitles)]) +
               kSequels[(h >> 11) % countOf(kSequels)];
    case Tongue::Emoji:
        return QByteArray(kEmoji[(h >> 7) % countOf(kEmoji)]) + " The " +
               kAdjectives[(h >> 11) % countOf(kAdjectives)] + ' ' +
               kNouns[(h >> 16) % countOf(kNouns)];
    case Tongue::English:
        break;
    }
    return QByteArray("The ") + kAdjectives[(h >> 7) % countOf(kAdjectives)] + ' ' +
           kNouns[(h >> 12) % countOf(kNouns)] + kSequels[(h >> 20) % countOf(kSequels)];
}

QByteArray lowerNoun(quint32 h) {
    return QByteArray(kNouns[h % countOf(kNouns)]).toLower();
}

// What a movie's record is made of, in the bytes the list is written with.
struct MovieText {
    // The order of these fields is the order in which movieText() fills them, so the two change
    // together.
    QByteArray name;
    QByteArray plot;
    int year;
    double rating;
    int minutes;
    qint64 added;
};

// The one source of a movie's details for both the list and movie(). The category must be a valid
// index into the movie table, as vodCategoryOf() returns.
MovieText movieText(int i, int category) {
    // With this one hash the year falls in 1960 to 2025, the rating in 4.0 to 9.9, the length in
    // 80 to 149 minutes, and the added time in 1600000000 to 1749999999.
    const quint32 h = mix(quint32(i) * 2u + 100u);
    return {title(h, kVodCategories[category]),
            "A story of " + lowerNoun(h >> 5) + " and " + lowerNoun(h >> 9) + '.',
            1960 + int(h % 66),
            4.0 + double(h % 60) / 10.0,
            80 + int(h % 70),
            1600000000 + qint64(h % 150000000)};
}

// Nothing is put between the base and the number, so the base must bring its own closing slash. Id
// 1000005 leaves 5 when divided by 8 and gets "5.png", so the number always suits poster().
QByteArray posterUrl(const QByteArray &base, int id) {
    return base + QByteArray::number(id % ScaledCatalogue::kPosters) + ".png";
}

} // namespace

// A negative count becomes an empty catalogue. The upper limit also keeps the id ranges apart:
// live ids stay below 3,000,000, movie ids below 12,000,000 and series ids below 22,000,000.
ScaledCatalogue::ScaledCatalogue(int count) : m_count(std::clamp(count, 0, kMaxCount)) {
    for (const char *name : kLiveCategories)
        m_liveCategories.append(QString::fromUtf8(name));
    for (const char *name : kVodCategories)
        m_vodCategories.append(QString::fromUtf8(name));
    for (const char *name : kSeriesCategories)
        m_seriesCategories.append(QString::fromUtf8(name));
}

// Computed afresh on each call and the same each time, which lets the list filter and the lookup
// agree without a stored table. The seed differs from the one used for names, so a name does not
// follow from its category's hash.
int ScaledCatalogue::liveCategoryOf(int i) const {
    return skewed(mix(quint32(i) * 3u + 7u), countOf(kLiveCategories));
}

int ScaledCatalogue::vodCategoryOf(int i) const {
    return skewed(mix(quint32(i) * 5u + 11u), countOf(kVodCategories));
}

int ScaledCatalogue::seriesCategoryOf(int i) const {
    return skewed(mix(quint32(i) * 7u + 13u), countOf(kSeriesCategories));
}

// Undoes the id made by liveStreamsJson(). Id 1000020 is index 20, so it has number 21, an
// archive, since 20 divides evenly by 20, and the guide id "ch1000020.zelto", all as in the list.
std::optional<Channel> ScaledCatalogue::channel(int streamId) const {
    const int i = streamId - kLiveBase;
    if (i < 0 || i >= m_count)
        return std::nullopt;
    // The full category is needed for the name; the record itself keeps only its remainder by ten.
    const int category = liveCategoryOf(i);
    Channel channel;
    channel.streamId = streamId;
    channel.num = i + 1;
    channel.name = QString::fromUtf8(channelName(i, category, kLiveCategories[category]));
    // The demo catalogue has ten kinds of guide and picture; each category takes one.
    channel.category = category % 10;
    channel.archive = i % 20 == 0;
    channel.epgId = QStringLiteral("ch%1.zelto").arg(streamId);
    return channel;
}

// Returns the same details as the list, with two differences to keep in mind: the category here is
// 0-based, while the list writes it plus one, and the name comes without the year that the list
// adds in brackets.
std::optional<Movie> ScaledCatalogue::movie(int streamId) const {
    const int i = streamId - kMovieBase;
    if (i < 0 || i >= m_count)
        return std::nullopt;
    const int category = vodCategoryOf(i);
    const MovieText text = movieText(i, category);
    Movie movie;
    movie.streamId = streamId;
    movie.name = QString::fromUtf8(text.name);
    movie.year = text.year;
    movie.genre = QString::fromUtf8(kVodCategories[category]);
    movie.plot = QString::fromUtf8(text.plot);
    movie.rating = text.rating;
    movie.category = category;
    movie.minutes = text.minutes;
    movie.added = text.added;
    return movie;
}

std::optional<Series> ScaledCatalogue::series(int seriesId) const {
    const int i = seriesId - kSeriesBase;
    if (i < 0 || i >= m_count)
        return std::nullopt;
    // This seed and the shifts below are repeated in seriesJson(). A change to one has to be made
    // in the other, or the opened series would show another title, plot, cast, year or rating than
    // its list entry.
    const quint32 h = mix(quint32(i) * 2u + 200u);
    const int category = seriesCategoryOf(i);
    Series series;
    series.seriesId = seriesId;
    series.name = QString::fromUtf8(title(h, kSeriesCategories[category]));
    series.genre = QString::fromUtf8(kSeriesCategories[category]);
    series.plot = QStringLiteral("Lives collide around the %1.")
                      .arg(QString::fromUtf8(kNouns[(h >> 5) % countOf(kNouns)]).toLower());
    series.cast = QString::fromUtf8(kCast[h % countOf(kCast)]) + QStringLiteral(", ") +
                  QString::fromUtf8(kCast[(h >> 8) % countOf(kCast)]);
    series.year = 1990 + int(h % 36);
    series.rating = 5.0 + double(h % 50) / 10.0;
    series.category = category;
    series.seasons = kSeasons;
    for (int season = 1; season <= kSeasons; ++season) {
        for (int number = 1; number <= kEpisodesPerSeason; ++number) {
            Episode episode;
            // The last two digits hold the season and the episode: series 20000003, season 2,
            // episode 4 becomes 2000000324. This needs both numbers to stay below ten. The sum is
            // taken in 64 bits because ids of series from about 21,474,837 on would overflow an
            // int.
            episode.id = QString::number(qint64(seriesId) * 100 + season * 10 + number);
            episode.season = season;
            episode.number = number;
            // Season and episode are padded to two digits, as in "S01E03". The name goes in first,
            // so it must not contain a percent sign and digit, which the following arguments would
            // replace; the tables hold none.
            episode.title = QStringLiteral("%1 S%2E%3")
                                .arg(series.name)
                                .arg(season, 2, 10, QLatin1Char('0'))
                                .arg(number, 2, 10, QLatin1Char('0'));
            episode.plot = QStringLiteral("Season %1, episode %2.").arg(season).arg(number);
            series.episodes.append(episode);
        }
    }
    return series;
}

std::optional<std::pair<Series, Episode>> ScaledCatalogue::episode(const QString &id) const {
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // The upper bound makes sure that the value divided by 100 still fits an int, so a huge id is
    // refused instead of wrapping round to some other series.
    if (!ok || value <= 0 || value > qint64(std::numeric_limits<int>::max()) * 100)
        return std::nullopt;
    // Dropping the last two digits leaves the series id, which series() checks against the
    // catalogue's range.
    const std::optional<Series> found = series(int(value / 100));
    if (!found)
        return std::nullopt;
    // Compares the text and not the number. An id with leading zeros, or one ending in 15 when a
    // season has four episodes, therefore finds nothing.
    for (const Episode &episode : found->episodes) {
        if (episode.id == id)
            return std::pair{*found, episode};
    }
    return std::nullopt;
}

QByteArray ScaledCatalogue::liveStreamsJson(int category, const QByteArray &posterBase) const {
    // The whole list is estimated at 360 bytes an item. One category gets 8 bytes for each item of
    // the catalogue, since it holds a small part of them. At the largest count that is 720 million
    // bytes against 16 million.
    Writer out(qsizetype(m_count) * (category > 0 ? 8 : 360));
    out.raw("[");
    // Tells whether a comma is due. The index cannot serve for this, because a filtered list may
    // begin at any item.
    bool first = true;
    for (int i = 0; i < m_count; ++i) {
        const int own = liveCategoryOf(i);
        // The requested id is 1-based, hence the plus one. Zero or a negative number lets
        // everything through, and an id beyond the last category gives an empty array.
        if (category > 0 && own + 1 != category)
            continue;
        const int id = kLiveBase + i;
        const bool archive = i % 20 == 0;
        // The number is the place in the whole catalogue, also in a filtered list, so it matches
        // the one channel() returns.
        out.raw(first ? "{\"num\":" : ",{\"num\":").number(i + 1);
        first = false;
        out.raw(",\"name\":").string(channelName(i, own, kLiveCategories[own]));
        out.raw(",\"stream_type\":\"live\",\"stream_id\":").number(id);
        out.raw(",\"stream_icon\":").string(posterUrl(posterBase, id));
        out.raw(",\"epg_channel_id\":\"ch").number(id).raw(".zelto\"");
        out.raw(",\"added\":\"1700000000\",\"is_adult\":\"0\",\"category_id\":")
            .quotedNumber(own + 1);
        out.raw(",\"category_ids\":[").number(own + 1).raw("]");
        out.raw(",\"custom_sid\":\"\",\"tv_archive\":").number(archive ? 1 : 0);
        out.raw(",\"direct_source\":\"\",\"tv_archive_duration\":")
            .quotedNumber(archive ? Catalogue::kArchiveDays : 0);
        out.raw(",\"thumbnail\":\"\"}");
    }
    out.raw("]");
    return out.take();
}

QByteArray ScaledCatalogue::vodStreamsJson(int category, const QByteArray &posterBase) const {
    Writer out(qsizetype(m_count) * (category > 0 ? 12 : 480));
    out.raw("[");
    bool first = true;
    for (int i = 0; i < m_count; ++i) {
        const int own = vodCategoryOf(i);
        if (category > 0 && own + 1 != category)
            continue;
        const MovieText movie = movieText(i, own);
        const int id = kMovieBase + i;
        out.raw(first ? "{\"num\":" : ",{\"num\":").number(i + 1);
        first = false;
        // The display name carries the year, as in "The Silent River (1999)", and the title field
        // below has the name alone.
        out.raw(",\"name\":").string(movie.name + " (" + QByteArray::number(movie.year) + ')');
        out.raw(",\"title\":").string(movie.name);
        out.raw(",\"year\":").quotedNumber(movie.year);
        out.raw(",\"stream_type\":\"movie\",\"stream_id\":").number(id);
        out.raw(",\"stream_icon\":").string(posterUrl(posterBase, id));
        // The rating out of ten is written as text and its half, the rating out of five, as a bare
        // number.
        out.raw(",\"rating\":\"").decimal(movie.rating).raw("\"");
        out.raw(",\"rating_5based\":").decimal(movie.rating / 2);
        out.raw(",\"added\":").quotedNumber(movie.added);
        out.raw(",\"is_adult\":\"0\",\"category_id\":").quotedNumber(own + 1);
        out.raw(",\"category_ids\":[").number(own + 1).raw("]");
        out.raw(",\"container_extension\":\"mp4\",\"custom_sid\":null,\"direct_source\":\"\"");
        out.raw(",\"plot\":").string(movie.plot);
        out.raw(",\"genre\":").string(kVodCategories[own]).raw("}");
    }
    out.raw("]");
    return out.take();
}

QByteArray ScaledCatalogue::seriesJson(int category, const QByteArray &posterBase) const {
    Writer out(qsizetype(m_count) * (category > 0 ? 14 : 520));
    out.raw("[");
    bool first = true;
    for (int i = 0; i < m_count; ++i) {
        const int own = seriesCategoryOf(i);
        if (category > 0 && own + 1 != category)
            continue;
        const int id = kSeriesBase + i;
        // The same seed, ranges and shifts as in series(), written out again so that the list does
        // not have to build eight episodes per series.
        const quint32 h = mix(quint32(i) * 2u + 200u);
        const int year = 1990 + int(h % 36);
        const double rating = 5.0 + double(h % 50) / 10.0;
        out.raw(first ? "{\"num\":" : ",{\"num\":").number(i + 1);
        first = false;
        out.raw(",\"name\":").string(title(h, kSeriesCategories[own]));
        out.raw(",\"series_id\":").number(id);
        out.raw(",\"cover\":").string(posterUrl(posterBase, id));
        // The noun goes in without escaping, which holds as long as that table has plain letters
        // only.
        out.raw(",\"plot\":\"Lives collide around the ")
            .raw(QByteArray(kNouns[(h >> 5) % countOf(kNouns)]).toLower())
            .raw(".\"");
        out.raw(",\"cast\":")
            .string(QByteArray(kCast[h % countOf(kCast)]) + ", " +
                    kCast[(h >> 8) % countOf(kCast)]);
        out.raw(",\"director\":\"Demo Studio\",\"genre\":").string(kSeriesCategories[own]);
        out.raw(",\"releaseDate\":\"").number(year).raw("-03-01\"");
        out.raw(",\"last_modified\":\"1710000000\",\"rating\":\"").decimal(rating).raw("\"");
        out.raw(",\"rating_5based\":").decimal(rating / 2);
        out.raw(",\"backdrop_path\":[],\"youtube_trailer\":\"\",\"episode_run_time\":\"42\"");
        out.raw(",\"category_id\":").quotedNumber(own + 1);
        out.raw(",\"category_ids\":[").number(own + 1).raw("]}");
    }
    out.raw("]");
    return out.take();
}

// An index outside 0 to 7 takes the nearest end of the colour table.
QByteArray ScaledCatalogue::poster(int index) {
    // A vertical blend between two colours of the index: enough to tell posters apart.
    static const QRgb colours[kPosters][2] = {{0xff1d3557, 0xffe63946}, {0xff264653, 0xff2a9d8f},
                                              {0xff3d405b, 0xfff2cc8f}, {0xff22223b, 0xff9a8c98},
                                              {0xff003049, 0xfffcbf49}, {0xff283618, 0xffdda15e},
                                              {0xff5f0f40, 0xfffb8b24}, {0xff14213d, 0xff8ecae6}};
    const QRgb *pair = colours[std::clamp(index, 0, kPosters - 1)];
    QImage image(200, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Runs from exactly 0 in the top row to exactly 1 in row 299, so both colours of the pair
        // appear unmixed.
        const double t = double(y) / (image.height() - 1);
        // Works in either direction, since the difference may be negative. For the first pair, red
        // goes from 29 to 230 and is 130 in row 150.
        const auto blend = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        const QRgb row =
            qRgb(blend(qRed(pair[0]), qRed(pair[1])), blend(qGreen(pair[0]), qGreen(pair[1])),
                 blend(qBlue(pair[0]), qBlue(pair[1])));
        // The RGB32 format stores each pixel as one 32-bit value, which is what allows the row to
        // be filled as QRgb.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(line, line + image.width(), row);
    }
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer has to be open for writing before the image is saved into it; the PNG bytes then
    // land in the array returned below.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace zelto::devpanel
