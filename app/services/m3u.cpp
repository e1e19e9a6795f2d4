#include "services/m3u.h"

#include "core/i18n.h"
#include "models/byte_scan.h"
#include "services/clean_link.h"
#include "services/download_pool.h"
#include "services/m3u_guide.h"
#include "services/profile_retirement.h"
#include "services/provider_limits.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zelto {

namespace {

const QByteArray kOther("Other");
const QByteArray kChannel("Channel");
const QByteArray kLive("live");
const QByteArray kMovie("movie");
const QByteArray kSeries("series");

// The keys of the guide and catch-up attributes, interned once; a key table filled up by a
// provider leaves them to be stored by name.
struct ExtraKey {
    QByteArray name;
    std::optional<quint16> id;

    explicit ExtraKey(QByteArray keyName) : name(std::move(keyName)), id(Keys::id(name)) {}
    void add(RecordBuilder &b, QByteArrayView value) const {
        if (id)
            b.addString(*id, value);
        else
            b.addNamed(name, ValueType::String, value);
    }
};

struct ExtraKeys {
    ExtraKey tvgId{m3u_key::tvgId()};
    ExtraKey tvgName{m3u_key::tvgName()};
    ExtraKey tvgShift{m3u_key::tvgShift()};
    ExtraKey catchup{m3u_key::catchup()};
    ExtraKey catchupSource{m3u_key::catchupSource()};
    ExtraKey archiveDays{m3u_key::archiveDays()};
};

const ExtraKeys &extraKeys() {
    static const ExtraKeys keys;
    return keys;
}

// Length of a white-space character at `s` (Unicode white space in UTF-8), 0 for none.
int spaceAt(const unsigned char *s, qsizetype left) {
    const unsigned char c = s[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    if (c < 0xc2)
        return 0;
    if (c == 0xc2 && left >= 2 && (s[1] == 0x85 || s[1] == 0xa0))
        return 2;
    if (left < 3)
        return 0;
    if (c == 0xe1 && s[1] == 0x9a && s[2] == 0x80)
        return 3;
    if (c == 0xe2 && s[1] == 0x80 && (s[2] <= 0x8a || s[2] == 0xa8 || s[2] == 0xa9 || s[2] == 0xaf))
        return s[2] >= 0x80 ? 3 : 0;
    if (c == 0xe2 && s[1] == 0x81 && s[2] == 0x9f)
        return 3;
    if (c == 0xe3 && s[1] == 0x80 && s[2] == 0x80)
        return 3;
    return 0;
}

// Length of a white-space character ending just before `end`, 0 for none.
int spaceBefore(const unsigned char *begin, const unsigned char *end) {
    const qsizetype n = end - begin;
    if (n >= 1 && spaceAt(end - 1, 1) == 1)
        return 1;
    if (n >= 2 && spaceAt(end - 2, 2) == 2)
        return 2;
    if (n >= 3 && spaceAt(end - 3, 3) == 3)
        return 3;
    return 0;
}

QByteArrayView trimmed(QByteArrayView text) {
    auto *b = reinterpret_cast<const unsigned char *>(text.data());
    auto *e = b + text.size();
    while (b < e) {
        const int n = spaceAt(b, e - b);
        if (!n)
            break;
        b += n;
    }
    while (e > b) {
        const int n = spaceBefore(b, e);
        if (!n)
            break;
        e -= n;
    }
    return QByteArrayView(reinterpret_cast<const char *>(b), e - b);
}

inline bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool isEpisodeSeparator(char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == '.' || c == '_' || c == '-';
}

// A season and episode marker such as "Show.S01E05": the title before it, season digits and
// episode digits; none when the name has no marker.
struct EpisodeMarker {
    QByteArrayView series;
    QByteArrayView season;
    QByteArrayView episode;
};

std::optional<EpisodeMarker> findMarker(QByteArrayView name) {
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype k = i;
        while (k < n && isEpisodeSeparator(name[k]))
            ++k;
        if (k >= n || (name[k] != 'S' && name[k] != 's'))
            continue;
        qsizetype d = k + 1;
        qsizetype seasonEnd = d;
        while (seasonEnd < n && seasonEnd - d < 2 && isDigit(name[seasonEnd]))
            ++seasonEnd;
        if (seasonEnd == d)
            continue;
        qsizetype e = seasonEnd;
        while (e < n && isEpisodeSeparator(name[e]))
            ++e;
        if (e >= n || (name[e] != 'E' && name[e] != 'e'))
            continue;
        qsizetype episodeStart = e + 1;
        qsizetype episodeEnd = episodeStart;
        while (episodeEnd < n && episodeEnd - episodeStart < 4 && isDigit(name[episodeEnd]))
            ++episodeEnd;
        if (episodeEnd == episodeStart)
            continue;
        return EpisodeMarker{name.first(i), name.sliced(d, seasonEnd - d),
                             name.sliced(episodeStart, episodeEnd - episodeStart)};
    }
    return std::nullopt;
}

QByteArray lowerCased(QByteArrayView text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    if (!ascii)
        return utf8Text(text).toLower().toUtf8();
    QByteArray out(text.data(), text.size());
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

QByteArrayView kindOf(const ContentItem &item) {
    const auto type = item.find(key::zelto_type);
    return type ? type->bytes : QByteArrayView(kLive);
}

QByteArrayView seriesNameOf(const ContentItem &item) {
    const auto series = item.find(key::zelto_series);
    if (series)
        return series->bytes;
    const auto name = item.find(key::name);
    return name ? name->bytes : QByteArrayView();
}

QByteArrayView bytesOf(const ContentItem &item, quint16 keyId) {
    const auto value = item.find(keyId);
    return value ? value->bytes : QByteArrayView();
}

// A set of byte strings that is probed without copying: the probe views the record's bytes,
// and only a string seen for the first time is copied into the set.
class SeenSet {
public:
    // True when `bytes` was new (and is now in the set).
    bool insert(QByteArrayView bytes) {
        const std::string_view text(bytes.data(), static_cast<size_t>(bytes.size()));
        // Playlists list their entries group by group and series episode by episode, so most
        // probes repeat the one before, which is answered without hashing.
        if (m_last && *m_last == text)
            return false;
        if (const auto known = m_seen.find(text); known != m_seen.end()) {
            m_last = &*known;
            return false;
        }
        m_last = &*m_seen.emplace(text).first;
        return true;
    }

private:
    // Looked up by a view of the record's bytes; only a text seen for the first time is copied.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> m_seen;
    const std::string *m_last = nullptr; // elements of the set stay where they are
};

// The categories of items, in order of first appearance, named after their ids.
class CategoryCollector {
public:
    // An item whose id is the text `id`.
    void addText(QByteArrayView id) {
        if (m_seen.insert(id)) {
            const QString text = utf8Text(id);
            m_out.append(Category(text, text));
        }
    }

    void add(const ContentItem &item) {
        const auto id = item.find(key::category_id);
        if (id && id->type == ValueType::String) {
            addText(id->bytes);
            return;
        }
        // Ids that are not text are compared by their text form.
        const QString text = id ? id->text() : QStringLiteral("null");
        if (m_seen.insert(text.toUtf8()))
            m_out.append(Category(text, text));
    }
    QList<Category> take() { return std::move(m_out); }

private:
    SeenSet m_seen;
    QList<Category> m_out;
};

// One record per series of the given episode entries, in order of first appearance.
class SeriesCollector {
public:
    void add(const ContentItem &item) {
        const QByteArrayView name = seriesNameOf(item);
        if (!m_seen.insert(name))
            return;
        const QByteArrayView cover = bytesOf(item, key::cover);
        RecordBuilder &b = m_builder;
        b.clear();
        b.addString(key::name, name);
        b.addString(key::series_id, "m3u:" + name.toByteArray());
        b.addString(key::stream_icon, cover);
        b.addString(key::cover, cover);
        b.addString(key::plot, bytesOf(item, key::plot));
        b.addString(key::zelto_type, kSeries);
        if (const auto category = item.find(key::category_id))
            b.add(key::category_id, category->type, category->bytes);
        m_out.append(ContentItem(b.take()));
    }
    QList<ContentItem> take() { return std::move(m_out); }

private:
    SeenSet m_seen;
    RecordBuilder m_builder;
    QList<ContentItem> m_out;
};

} // namespace

// ---------------------------------------------------------------------------------------

// The entry being read: its "#EXTINF" line, which the title and the attributes it uses (each
// the last occurrence on the line) view. The line is viewed where it arrived while its piece
// is at hand, and copied only when the entry's address comes in a later piece; the copy's
// buffer is reused from entry to entry.
struct M3UParser::Pending {
    QByteArrayView line;
    std::string copy;
    QByteArrayView name;
    std::optional<QByteArrayView> logo;
    std::optional<QByteArrayView> group;
    std::optional<QByteArrayView> type;
    std::optional<QByteArrayView> series;
    std::optional<QByteArrayView> season;
    std::optional<QByteArrayView> episode;
    std::optional<QByteArrayView> plot;
    std::optional<QByteArrayView> tvgId;
    std::optional<QByteArrayView> tvgName;
    std::optional<QByteArrayView> tvgShift;
    std::optional<QByteArrayView> catchup;
    std::optional<QByteArrayView> catchupSource;
    std::optional<QByteArrayView> catchupDays;
    std::optional<QByteArrayView> timeshift;

    bool ownsLine() const { return line.data() == copy.data(); }

    // Moves the line into `copy`, keeping every view on the same bytes.
    void keep() {
        if (ownsLine())
            return;
        copy.assign(line.data(), static_cast<size_t>(line.size()));
        const char *from = line.data();
        auto move = [&](QByteArrayView &view) {
            // Views outside the line (the fixed fall-back texts) stay as they are.
            if (view.data() >= from && view.data() <= from + line.size())
                view = QByteArrayView(copy.data() + (view.data() - from), view.size());
        };
        move(name);
        for (auto *attribute :
             {&logo, &group, &type, &series, &season, &episode, &plot, &tvgId, &tvgName, &tvgShift,
              &catchup, &catchupSource, &catchupDays, &timeshift})
            if (*attribute)
                move(**attribute);
        line = QByteArrayView(copy.data(), static_cast<qsizetype>(copy.size()));
    }
};

// Sorts entries into the sections one at a time, in the order they are added.
class M3USectionSorter {
public:
    void add(const ContentItem &item) {
        sort(item, kindOf(item), [&](CategoryCollector &categories) { categories.add(item); });
    }

    // The same for an item whose kind and text category id the caller knows.
    void add(const ContentItem &item, QByteArrayView kind, QByteArrayView categoryId) {
        sort(item, kind, [&](CategoryCollector &categories) { categories.addText(categoryId); });
    }

    M3USections take() {
        M3USections out = std::move(m_out);
        out.live.squeeze();
        out.movies.squeeze();
        out.liveCategories = m_liveCategories.take();
        out.vodCategories = m_vodCategories.take();
        out.series = m_series.take();
        out.seriesCategories = M3USource::_cats(out.series);
        return out;
    }

private:
    template <typename AddCategory>
    void sort(const ContentItem &item, QByteArrayView kind, AddCategory addCategory) {
        if (kind == kLive) {
            m_out.live.append(item);
            addCategory(m_liveCategories);
        } else if (kind == kMovie) {
            m_out.movies.append(item);
            addCategory(m_vodCategories);
        } else if (kind == kSeries) {
            m_series.add(item);
        }
    }

    M3USections m_out;
    CategoryCollector m_liveCategories;
    CategoryCollector m_vodCategories;
    SeriesCollector m_series;
};

M3UParser::M3UParser() : m_sorter(std::make_unique<M3USectionSorter>()) {}
M3UParser::~M3UParser() = default;

bool M3UParser::feed(QByteArrayView piece) {
    if (m_error)
        return false;
    const char *p = piece.data();
    const char *end = p + piece.size();
    if (m_afterCr && p < end) {
        if (*p == '\n')
            ++p;
        m_afterCr = false;
    }
    while (p < end) {
        // A line ends at a line feed, at a carriage return, or at both in that order.
        const char *eol = scan::firstOf<'\n', '\r'>(p, end);
        if (m_carry.size() + (eol - p) > m_limits.lineBytes) {
            fail(kLineTooLong);
            return false;
        }
        if (eol == end) {
            m_carry.append(p, end - p);
            break;
        }
        if (m_carry.isEmpty()) {
            handleLine(QByteArrayView(p, eol - p));
        } else {
            m_carry.append(p, eol - p);
            handleLine(m_carry);
            // The carried line is about to be cleared.
            if (m_hasPending)
                m_pending->keep();
            m_carry.clear();
        }
        if (m_error)
            return false;
        p = eol + 1;
        if (*eol == '\r') {
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        }
    }
    // The piece is gone after this call.
    if (m_hasPending)
        m_pending->keep();
    return true;
}

void M3UParser::finish() {
    if (!m_error && !m_carry.isEmpty()) {
        const QByteArray last = std::move(m_carry);
        m_carry.clear();
        handleLine(last);
        if (m_hasPending)
            m_pending->keep();
    }
}

void M3UParser::fail(const char *message) {
    m_error = QString::fromLatin1(message);
    m_carry.clear();
    m_hasPending = false;
}

M3USections M3UParser::takeSections() {
    return m_sorter->take();
}

QList<ContentItem> M3UParser::takeEntries() {
    m_entries.squeeze();
    return std::move(m_entries);
}

QByteArray M3UParser::_noZeros(QByteArrayView digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == '0' && isDigit(digits[i + 1]))
        ++i;
    // "0" alone stays; a run of zeros with nothing after it keeps its last zero.
    QByteArray out(digits.data() + i, digits.size() - i);
    if (out.isEmpty())
        return QByteArray("0");
    return out;
}

void M3UParser::handleLine(QByteArrayView raw) {
    // A byte-order mark opens some playlists, and some joined to the end of others.
    if (raw.size() >= 3 && raw[0] == '\xef' && raw[1] == '\xbb' && raw[2] == '\xbf') [[unlikely]]
        raw = raw.sliced(3);
    const QByteArrayView line = trimmed(raw);
    if (line.isEmpty())
        return;
    if (line.startsWith("#EXTINF")) {
        startEntry(line);
        return;
    }
    if (line.front() == '#') {
        if (line.startsWith("#EXTM3U")) [[unlikely]]
            readHeader(line);
        return;
    }
    if (m_hasPending)
        finishEntry(line);
}

void M3UParser::readHeader(QByteArrayView line) {
    // Joined playlists repeat the line: later ones add guides and fill what is still unset.
    const M3UHeader more = parseM3UHeader(line);
    for (const QString &address : more.guideUrls) {
        if (!m_header.guideUrls.contains(address))
            m_header.guideUrls.append(address);
    }
    if (!m_header.shiftSeconds)
        m_header.shiftSeconds = more.shiftSeconds;
    if (m_header.catchup.isEmpty())
        m_header.catchup = more.catchup;
    if (m_header.catchupSource.isEmpty())
        m_header.catchupSource = more.catchupSource;
    if (m_header.catchupDays.isEmpty())
        m_header.catchupDays = more.catchupDays;
}

void M3UParser::startEntry(QByteArrayView original) {
    if (!m_pending)
        m_pending = std::make_unique<Pending>();
    Pending &e = *m_pending;
    e.line = original;
    const QByteArrayView line = original;
    e.logo = e.group = e.type = e.series = e.season = e.episode = e.plot = std::nullopt;
    e.tvgId = e.tvgName = e.tvgShift = e.catchup = e.catchupSource = e.catchupDays = e.timeshift =
        std::nullopt;

    // Attributes: a run of word characters and hyphens, "=", a value in double quotes. Every
    // attribute has an equals sign followed by a quote, so the scan jumps from one equals sign
    // to the next and looks back for the name; since neither "=" nor a quote is a word
    // character, the run found that way is exactly the one a left-to-right scan would find.
    const char *end = line.data() + line.size();
    const char *pos = line.data();
    while (pos < end) {
        const char *eq = scan::firstOf<'='>(pos, end);
        if (eq == end)
            break;
        if (end - eq < 2 || eq[1] != '"') {
            pos = eq + 1;
            continue;
        }
        const char *nameStart = eq;
        while (nameStart > pos && isWordChar(nameStart[-1]))
            --nameStart;
        if (nameStart == eq) {
            pos = eq + 1;
            continue;
        }
        const char *valueStart = eq + 2;
        const char *close = scan::firstOf<'"'>(valueStart, end);
        // Without a closing quote here, no later value can have one either.
        if (close == end)
            break;
        const QByteArrayView name(nameStart, eq - nameStart);
        const QByteArrayView value(valueStart, close - valueStart);
        // Compared by length first, then with fixed-size comparisons the compiler inlines:
        // most attributes are ones no entry field uses.
        const char *n = name.data();
        switch (name.size()) {
        case 6:
            if (std::memcmp(n, "tvg-id", 6) == 0)
                e.tvgId = value;
            break;
        case 7:
            if (std::memcmp(n, "catchup", 7) == 0)
                e.catchup = value;
            else if (std::memcmp(n, "tvg-rec", 7) == 0)
                e.timeshift = value;
            break;
        case 9:
            if (std::memcmp(n, "tvg-shift", 9) == 0)
                e.tvgShift = value;
            else if (std::memcmp(n, "timeshift", 9) == 0)
                e.timeshift = value;
            break;
        case 14:
            if (std::memcmp(n, "catchup-source", 14) == 0)
                e.catchupSource = value;
            break;
        case 8:
            if (std::memcmp(n, "tvg-name", 8) == 0)
                e.tvgName = value;
            else if (std::memcmp(n, "tvg-logo", 8) == 0)
                e.logo = value;
            break;
        case 10:
            if (std::memcmp(n, "zelto-type", 10) == 0)
                e.type = value;
            else if (std::memcmp(n, "zelto-plot", 10) == 0)
                e.plot = value;
            break;
        case 11:
            if (std::memcmp(n, "group-title", 11) == 0)
                e.group = value;
            break;
        case 12:
            if (std::memcmp(n, "zelto-series", 12) == 0)
                e.series = value;
            else if (std::memcmp(n, "zelto-season", 12) == 0)
                e.season = value;
            else if (std::memcmp(n, "catchup-days", 12) == 0)
                e.catchupDays = value;
            break;
        case 13:
            if (std::memcmp(n, "zelto-episode", 13) == 0)
                e.episode = value;
            break;
        default:
            break;
        }
        pos = close + 1;
    }

    // The title follows the last comma, and titles are short: the search runs backwards.
    qsizetype comma = line.size() - 1;
    while (comma >= 0 && line[comma] != ',')
        --comma;
    QByteArrayView title;
    if (comma >= 0)
        title = trimmed(line.sliced(comma + 1));
    if (title.isEmpty())
        title = e.tvgName ? *e.tvgName : QByteArrayView(kChannel);
    e.name = title;
    m_hasPending = true;
}

void M3UParser::finishEntry(QByteArrayView url) {
    if (m_entries.size() >= m_limits.entries) [[unlikely]] {
        fail(kTooManyEntries);
        return;
    }
    const Pending &e = *m_pending;
    auto nonEmpty = [](const std::optional<QByteArrayView> &v) { return v && !v->isEmpty(); };
    RecordBuilder &b = m_builder;
    b.clear();
    b.addString(key::name, e.name);
    b.addString(key::stream_icon, e.logo ? *e.logo : QByteArrayView(""));
    const QByteArrayView categoryId = e.group ? *e.group : QByteArrayView(kOther);
    b.addString(key::category_id, categoryId);
    bool typed = false;
    QByteArray typeText;
    QByteArrayView kind = kLive;
    if (nonEmpty(e.type)) {
        typeText = lowerCased(*e.type);
        kind = typeText;
        b.addString(key::zelto_type, kind);
        typed = true;
    }
    if (nonEmpty(e.series))
        b.addString(key::zelto_series, *e.series);
    if (nonEmpty(e.season))
        b.addString(key::zelto_season, *e.season);
    if (nonEmpty(e.episode))
        b.addString(key::zelto_episode, *e.episode);
    if (nonEmpty(e.plot))
        b.addString(key::plot, *e.plot);
    if (nonEmpty(e.logo))
        b.addString(key::cover, *e.logo);
    if (nonEmpty(e.tvgId) || nonEmpty(e.tvgName) || nonEmpty(e.tvgShift) || nonEmpty(e.catchup) ||
        nonEmpty(e.catchupDays) || nonEmpty(e.timeshift) || !m_header.catchup.isEmpty() ||
        !m_header.catchupDays.isEmpty()) [[unlikely]]
        addGuideFields(b, e);
    b.addString(key::direct_url, url);
    b.addNumber(key::stream_id, m_entries.size());

    if (!typed) {
        const qsizetype query = url.indexOf('?');
        const std::string_view path(url.data(), query >= 0 ? query : url.size());
        if (path.find("/movie/") != std::string_view::npos) {
            kind = kMovie;
            b.addString(key::zelto_type, kMovie);
        } else if (path.find("/series/") != std::string_view::npos) {
            kind = kSeries;
            b.addString(key::zelto_type, kSeries);
            const QByteArrayView name = e.name;
            if (const auto marker = findMarker(name)) {
                const QByteArrayView series = trimmed(marker->series);
                b.addString(key::zelto_series, series.isEmpty() ? name : series);
                b.addString(key::zelto_season, _noZeros(marker->season));
                b.addString(key::zelto_episode, _noZeros(marker->episode));
            } else {
                b.addString(key::zelto_series, name);
                b.addString(key::zelto_season, "1");
                b.addString(key::zelto_episode, QByteArray::number(++m_unnumbered));
            }
        }
    }
    m_entries.append(ContentItem(b.take()));
    m_sorter->add(m_entries.constLast(), kind, categoryId);
    m_hasPending = false;
}

void M3UParser::addGuideFields(RecordBuilder &b, const Pending &e) const {
    const ExtraKeys &keys = extraKeys();
    auto nonEmpty = [](const std::optional<QByteArrayView> &v) { return v && !v->isEmpty(); };
    if (nonEmpty(e.tvgId))
        keys.tvgId.add(b, *e.tvgId);
    if (nonEmpty(e.tvgName))
        keys.tvgName.add(b, *e.tvgName);
    if (nonEmpty(e.tvgShift))
        keys.tvgShift.add(b, *e.tvgShift);
    const QByteArrayView mode = nonEmpty(e.catchup) ? *e.catchup : QByteArrayView(m_header.catchup);
    const QByteArrayView source =
        nonEmpty(e.catchupSource) ? *e.catchupSource : QByteArrayView(m_header.catchupSource);
    const QByteArrayView days = nonEmpty(e.catchupDays) ? *e.catchupDays
                                : nonEmpty(e.timeshift) ? *e.timeshift
                                                        : QByteArrayView(m_header.catchupDays);
    const QByteArray lowerMode = lowerCased(mode);
    bool numeric = false;
    const int dayCount = days.toByteArray().trimmed().toInt(&numeric);
    // "catchup-days" or "timeshift" alone mean the shift form; a mode of "disabled" or a day
    // count of 0 turn catch-up off.
    const bool off = lowerMode == "disabled" || (numeric && dayCount <= 0);
    if (off || (lowerMode.isEmpty() && !(numeric && dayCount > 0)))
        return;
    b.addString(key::tv_archive, "1");
    if (!lowerMode.isEmpty())
        keys.catchup.add(b, lowerMode);
    if (!source.isEmpty())
        keys.catchupSource.add(b, source);
    if (numeric && dayCount > 0)
        keys.archiveDays.add(b, QByteArray::number(dayCount));
}

// ---------------------------------------------------------------------------------------

M3USource::M3USource(QString link) : m_link(std::move(link)) {}

M3USource::~M3USource() {
    releaseOffThread(std::move(m_guide));
}

QString M3USource::_noZeros(const QString &text) {
    static const QRegularExpression zeros(QStringLiteral("^0+(?=\\d)"));
    QString out = text;
    out.remove(zeros);
    return out.isEmpty() ? QStringLiteral("0") : out;
}

M3UParse M3USource::_downloadAndParse(const QString &link, const CancelFlag &cancel) {
    try {
        M3UParser parser;
        HttpOptions options;
        options.headers = {{"User-Agent", kUserAgent}, {"Connection", "close"}};
        // Playlists are often written by hand: a stray byte costs one character, not the list.
        options.utf8 = Utf8Check::Repair;
        options.cancel = cancel;
        const HttpOutcome outcome =
            httpGet(QUrl(link), options, [&](QByteArrayView piece) { return parser.feed(piece); });
        // A reader bound stops the download early, which the transport sees as no failure.
        if (const std::optional<QString> failure = parser.error())
            return M3UParse{nullptr, nullptr, failure, {}};
        if (outcome.failure)
            return M3UParse{
                nullptr, nullptr, httpFailureText(*outcome.failure), {}, outcome.status};
        if (outcome.repairedBytes > 0)
            qInfo("Playlist: %lld bytes that were not UTF-8 were replaced",
                  static_cast<long long>(outcome.repairedBytes));
        parser.finish();
        if (const std::optional<QString> failure = parser.error())
            return M3UParse{nullptr, nullptr, failure, {}};
        auto entries = std::make_shared<const QList<ContentItem>>(parser.takeEntries());
        auto sections = std::make_shared<const M3USections>(parser.takeSections());
        return M3UParse{std::move(entries), std::move(sections), std::nullopt, parser.header()};
    } catch (const std::bad_alloc &) {
        return M3UParse{nullptr, nullptr, httpFailureText(HttpFailure::OutOfMemory), {}};
    }
}

QFuture<M3UParse> M3USource::_bgParse(QString link, CancelFlag cancel) {
    return QtConcurrent::run(&downloadPool(QUrl(link)), [link, cancel] {
        // A playlist still queued when it is cancelled never opens its connection.
        if (cancel && cancel->load()) {
            M3UParse cancelled;
            cancelled.error = httpFailureText(HttpFailure::Cancelled);
            return cancelled;
        }
        return _downloadAndParse(link, cancel);
    });
}

QCoro::Task<Entries> M3USource::_load(CancelFlag caller) {
    // Returned through a local: g++ 12 moves from a member named in co_return.
    if (m_entries) {
        Entries known = m_entries;
        co_return known;
    }
    const auto keep = weak_from_this().lock();
    // A cancelled load ends with its waiters; a new caller starts afresh.
    if (!m_pending || (m_pendingCancel && m_pendingCancel->load())) {
        m_pendingCancel = std::make_shared<CancelToken>(QList<CancelFlag>{loadCancel()});
        m_pending = _bgParse(m_link, m_pendingCancel);
        ++m_pendingId;
    }
    m_pendingCancel->join(caller);
    QFuture<M3UParse> pending = *m_pending;
    const CancelFlag cancel = m_pendingCancel;
    const quint64 id = m_pendingId;
    const M3UParse result = co_await pending;
    if (m_pending && m_pendingId == id)
        m_pending.reset();
    throwIfCancelled(cancel);
    if (result.error)
        throw LoadError(failureMessage(*result.error, result.status));
    if (!m_entries) {
        m_entries = result.entries;
        m_sections = result.sections;
        m_header = result.header;
        // A profile's guide is made ready while its lists are shown.
        if (!m_guideFile.isEmpty() && !m_header.guideUrls.isEmpty())
            (void)_guide();
    }
    // The lists stay for the other callers; this one gave up while it waited.
    throwIfCancelled(caller);
    Entries loaded = m_entries;
    co_return loaded;
}

QCoro::Task<std::shared_ptr<const M3USections>> M3USource::_sections(CancelFlag cancel) {
    auto loading = _load(std::move(cancel));
    co_await std::move(loading);
    std::shared_ptr<const M3USections> known = m_sections;
    co_return known;
}

M3USections M3USource::sectionsOf(const QList<ContentItem> &entries) {
    M3USectionSorter sorter;
    for (const ContentItem &item : entries)
        sorter.add(item);
    return sorter.take();
}

QCoro::Task<int> M3USource::test(QString link, CancelFlag cancel) {
    const auto source = std::make_shared<M3USource>(cleanLink(link));
    auto loading = source->_load(std::move(cancel));
    const Entries entries = co_await std::move(loading);
    co_return static_cast<int>(entries->size());
}

QCoro::Task<QList<ContentItem>> M3USource::_of(QString kind, CancelFlag cancel) {
    auto loading = _load(std::move(cancel));
    const Entries entries = co_await std::move(loading);
    QFuture<QList<ContentItem>> picking = QtConcurrent::run([entries, kind] {
        const QByteArray wanted = kind.toUtf8();
        QList<ContentItem> out;
        for (const ContentItem &item : *entries)
            if (kindOf(item) == wanted)
                out.append(item);
        return out;
    });
    QList<ContentItem> picked = co_await picking;
    co_return picked;
}

QList<Category> M3USource::_cats(const QList<ContentItem> &items) {
    CategoryCollector categories;
    for (const ContentItem &item : items)
        categories.add(item);
    return categories.take();
}

QList<ContentItem> M3USource::seriesOf(const QList<ContentItem> &entries) {
    SeriesCollector series;
    for (const ContentItem &item : entries)
        if (kindOf(item) == kSeries)
            series.add(item);
    return series.take();
}

Seasons M3USource::episodesOf(const QList<ContentItem> &entries, const QString &seriesId) {
    QString wanted = seriesId;
    const qsizetype prefix = wanted.indexOf(QLatin1String("m3u:"));
    if (prefix >= 0)
        wanted.remove(prefix, 4);
    const QByteArray name = wanted.toUtf8();
    Seasons seasons;
    QHash<QByteArray, qsizetype> index;
    for (const ContentItem &item : entries) {
        if (kindOf(item) != kSeries || seriesNameOf(item) != name)
            continue;
        const auto season = item.find(key::zelto_season);
        const QByteArray seasonKey = season ? season->text().toUtf8() : QByteArray("1");
        auto it = index.find(seasonKey);
        if (it == index.end()) {
            it = index.insert(seasonKey, seasons.size());
            seasons.append(Season{utf8Text(seasonKey), {}});
        }
        QList<ContentItem> &episodes = seasons[*it].episodes;
        RecordBuilder b;
        b.addString(key::id, bytesOf(item, key::direct_url));
        b.addString(key::title, bytesOf(item, key::name));
        if (const auto number = item.find(key::zelto_episode))
            b.add(key::episode_num, number->type, number->bytes);
        else
            b.addString(key::episode_num, QByteArray::number(episodes.size() + 1));
        episodes.append(ContentItem(b.take()));
    }
    return seasons;
}

QCoro::Task<QList<Category>> M3USource::liveCategories(CancelFlag cancel) {
    auto loading = _sections(std::move(cancel));
    const std::shared_ptr<const M3USections> sections = co_await std::move(loading);
    co_return sections->liveCategories;
}

QCoro::Task<QList<ContentItem>> M3USource::liveStreams(CancelFlag cancel) {
    auto loading = _sections(std::move(cancel));
    const std::shared_ptr<const M3USections> sections = co_await std::move(loading);
    co_return sections->live;
}

QCoro::Task<QList<Category>> M3USource::vodCategories(CancelFlag cancel) {
    auto loading = _sections(std::move(cancel));
    const std::shared_ptr<const M3USections> sections = co_await std::move(loading);
    co_return sections->vodCategories;
}

QCoro::Task<QList<ContentItem>> M3USource::vodStreams(CancelFlag cancel) {
    auto loading = _sections(std::move(cancel));
    const std::shared_ptr<const M3USections> sections = co_await std::move(loading);
    co_return sections->movies;
}

QCoro::Task<QList<Category>> M3USource::seriesCategories(CancelFlag cancel) {
    auto loading = _sections(std::move(cancel));
    const std::shared_ptr<const M3USections> sections = co_await std::move(loading);
    co_return sections->seriesCategories;
}

QCoro::Task<QList<ContentItem>> M3USource::seriesList(CancelFlag cancel) {
    auto loading = _sections(std::move(cancel));
    const std::shared_ptr<const M3USections> sections = co_await std::move(loading);
    co_return sections->series;
}

QCoro::Task<Seasons> M3USource::seriesEpisodes(QString seriesId, CancelFlag cancel) {
    auto loading = _load(cancel);
    const Entries entries = co_await std::move(loading);
    // A series' episodes are picked out of every entry, which takes too long for a frame.
    QFuture<Seasons> picking =
        QtConcurrent::run([entries, seriesId] { return episodesOf(*entries, seriesId); });
    Seasons seasons = co_await picking;
    throwIfCancelled(cancel);
    co_return seasons;
}

QCoro::Task<QList<GuideEntry>> M3USource::epg(QString streamId, CancelFlag cancel) {
    auto reading = _guide(cancel);
    std::shared_ptr<const M3UGuide> guide = co_await std::move(reading);
    if (!guide)
        co_return QList<GuideEntry>();
    bool ok = false;
    const qint64 id = streamId.toLongLong(&ok);
    if (!ok)
        co_return QList<GuideEntry>();
    // A screen asks for many rows at once, and each row's programmes take a while to become
    // records: built off the UI thread, which also lets go of the guide if it was replaced.
    QFuture<QList<GuideEntry>> building =
        QtConcurrent::run([guide = std::move(guide), id, now = QDateTime::currentSecsSinceEpoch()] {
            return guideEntriesOf(*guide, id, now);
        });
    QList<GuideEntry> entries = co_await building;
    throwIfCancelled(cancel);
    co_return entries;
}

bool M3USource::hasEpg() const {
    if (m_entries)
        return !m_header.guideUrls.isEmpty();
    return m_guide != nullptr || m_cachedGuide;
}

void M3USource::setCacheScope(const QString &directory, const QString &profileId) {
    m_guideFile = directory.isEmpty() || profileId.isEmpty() ? QString()
                                                             : guideCacheFile(directory, profileId);
    m_guideProfile = profileId;
    m_guideSince = ProfileRetirement::now();
    m_cachedGuide = !m_guideFile.isEmpty() && QFileInfo::exists(m_guideFile);
    m_guideRead = false;
}

struct M3USource::GuideInputs {
    QString file;
    bool readFile = false;
    bool fetchOnly = false;
    bool playlistKnown = false;
    M3UHeader header;
    std::shared_ptr<const M3USections> sections;
    std::shared_ptr<const M3UGuide> current;
    qint64 nowMs = 0;
    CancelFlag cancel;
    QString profileId;
    ProfileRetirement::Stamp since = 0;
};

GuideJob M3USource::runGuideJob(const GuideInputs &in) {
    GuideJob job;
    // The guide file is written only while its profile stays; one retired after the write
    // loses it again, so no job brings back the file of a deleted playlist.
    const auto keep = [&in](const M3UGuide &guide) {
        if (in.file.isEmpty() || ProfileRetirement::retired(in.profileId, in.since))
            return false;
        const bool written = writeGuideCache(in.file, guide);
        return !ProfileRetirement::removeIfRetired(in.profileId, in.since, {in.file}) && written;
    };
    // A download for a profile that is retired meanwhile is of no more use.
    const CancelFlag cancel = std::make_shared<CancelToken>(
        QList<CancelFlag>{in.cancel, ProfileRetirement::token(in.profileId, in.since)});
    try {
        std::optional<M3UGuide> base;
        if (in.current)
            base = *in.current;
        else if (in.readFile && !in.file.isEmpty())
            base = readGuideCache(in.file);
        QStringList addresses = in.header.guideUrls;
        QList<GuideChannelKey> keys;
        if (in.playlistKnown) {
            keys = guideKeysOf(in.sections->live, in.header.shiftSeconds);
        } else if (base) {
            addresses = base->addresses;
            keys = base->keys;
        }
        if (addresses.isEmpty())
            return job;
        const bool sameGuides = base && base->addresses == addresses;
        const bool fresh = sameGuides && in.nowMs - base->fetchedMs < kGuideRefreshMs &&
                           base->fetchedMs <= in.nowMs;
        if (!in.fetchOnly && sameGuides) {
            if (base->keys != keys) {
                base->keys = keys;
                base->rematch();
                keep(*base);
            }
            job.guide = std::make_shared<const M3UGuide>(std::move(*base));
            job.stale = !fresh;
            return job;
        }
        GuideFetch fetched = fetchGuides(addresses, keys, in.nowMs / 1000, cancel);
        job.messages = fetched.messages;
        if (fetched.cancelled) {
            job.cancelled = true;
            return job;
        }
        if (!fetched.data) {
            job.failed = true;
            return job;
        }
        M3UGuide guide;
        guide.data = std::move(fetched.data);
        guide.addresses = addresses;
        guide.keys = std::move(keys);
        guide.fetchedMs = in.nowMs;
        guide.rematch();
        if (!in.file.isEmpty() && !keep(guide) &&
            !ProfileRetirement::retired(in.profileId, in.since))
            qWarning("Guide: the guide could not be kept on disk");
        job.guide = std::make_shared<const M3UGuide>(std::move(guide));
    } catch (const std::bad_alloc &) {
        job.failed = true;
        job.messages.append(httpFailureText(HttpFailure::OutOfMemory));
    }
    return job;
}

QFuture<GuideJob> M3USource::startGuideJob(bool fetchOnly, CancelFlag cancel) {
    GuideInputs in;
    in.file = m_guideFile;
    in.readFile = !m_guideRead;
    m_guideRead = true;
    in.fetchOnly = fetchOnly;
    in.playlistKnown = m_entries != nullptr;
    in.header = m_header;
    in.sections = m_sections;
    in.current = m_guide;
    in.nowMs = QDateTime::currentMSecsSinceEpoch();
    in.cancel = std::move(cancel);
    in.profileId = m_guideProfile;
    in.since = m_guideSince;
    // Guides come from addresses of their own; their reads never queue behind the lists.
    return QtConcurrent::run(&requestPool(), [in] { return runGuideJob(in); });
}

QCoro::Task<std::shared_ptr<const M3UGuide>> M3USource::_guide(CancelFlag caller) {
    const auto keep = weak_from_this().lock();
    // Returned through locals: g++ 12 moves from a member named in co_return.
    const bool matched = !m_entries || m_guideEntries == m_entries;
    if ((m_guide && matched) || (m_guideFailed && !m_guide) ||
        (m_entries && m_header.guideUrls.isEmpty())) {
        std::shared_ptr<const M3UGuide> known =
            m_entries && m_header.guideUrls.isEmpty() ? nullptr : m_guide;
        co_return known;
    }
    if (!m_guideJob || m_guideJobCancel->load()) {
        m_guideJobCancel = std::make_shared<CancelToken>(QList<CancelFlag>{loadCancel()});
        m_guideJob = startGuideJob(false, m_guideJobCancel);
        m_guideEntries = m_entries;
        ++m_guideJobId;
    }
    m_guideJobCancel->join(caller);
    QFuture<GuideJob> pending = *m_guideJob;
    const quint64 id = m_guideJobId;
    GuideJob job;
    try {
        job = co_await pending;
    } catch (...) {
        // A job that ended in an exception has no result to share: it is let go, so that the
        // next request starts a new one instead of meeting the same exception.
        if (m_guideJob && m_guideJobId == id)
            m_guideJob.reset();
        m_guideMessages = QStringList{QStringLiteral("Guide: the guide could not be read")};
        throwIfCancelled(caller);
        std::shared_ptr<const M3UGuide> known = m_guide;
        co_return known;
    }
    if (m_guideJob && m_guideJobId == id)
        m_guideJob.reset();
    if (!job.messages.isEmpty())
        m_guideMessages = job.messages;
    if (job.guide)
        releaseOffThread(std::exchange(m_guide, job.guide));
    else if (job.failed || (!job.cancelled && !m_guide))
        m_guideFailed = true;
    if (job.stale && !m_guideRefreshing) {
        m_guideRefreshing = true;
        (void)_refreshGuide();
    }
    throwIfCancelled(caller);
    std::shared_ptr<const M3UGuide> known = m_guide;
    co_return known;
}

QCoro::Task<> M3USource::_refreshGuide() {
    const auto keep = weak_from_this().lock();
    QFuture<GuideJob> pending = startGuideJob(true, loadCancel());
    const GuideJob job = co_await pending;
    m_guideRefreshing = false;
    if (!job.messages.isEmpty())
        m_guideMessages = job.messages;
    // A failed refresh leaves the older guide in use.
    if (job.guide)
        releaseOffThread(std::exchange(m_guide, job.guide));
}

void M3USource::releaseOffThread(std::shared_ptr<const M3UGuide> guide) {
    // Freeing a guide's hundreds of thousands of programmes would hold the UI thread; once the
    // program is ending there is no pool left, and no UI either.
    QThreadPool *pool = QThreadPool::globalInstance();
    if (guide && pool)
        pool->start([guide = std::move(guide)]() mutable { guide.reset(); });
}

QString M3USource::liveItemUrl(const ContentItem &item) const {
    return item.text(key::direct_url, QStringLiteral("null"));
}

QStringList M3USource::liveItemUrls(const ContentItem &item) const {
    return {liveItemUrl(item)};
}

QString M3USource::vodItemUrl(const ContentItem &item) const {
    return item.text(key::direct_url, QStringLiteral("null"));
}

QString M3USource::episodeUrl(const QString &episodeId, const std::optional<QString> &) const {
    return episodeId;
}

std::optional<QString> M3USource::catchupUrl(const ContentItem &channel,
                                             const GuideEntry &programme) const {
    return m3uCatchupUrl(channel, programme.toInt(u"start_timestamp"),
                         programme.toInt(u"stop_timestamp"), QDateTime::currentSecsSinceEpoch());
}

} // namespace zelto
