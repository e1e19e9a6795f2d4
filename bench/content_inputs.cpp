/*
 * Builds catalogue text in memory: an M3U playlist and two JSON arrays. Everything derives from
 * the loop index, so the same count gives the same bytes on every run. The index is turned into
 * names by the word table and into logo names by a small generator, and the films take their
 * category ids from the range the category list writes out. Table text is pasted in unescaped, so
 * it must hold no quotes or backslashes. A count of zero leaves the playlist header alone, or
 * "[]".
 */
#include "content_inputs.h"

namespace zelto::bench {

namespace {

constexpr int kMovieCategories = 40;

QByteArray n(qint64 v) {
    return QByteArray::number(v);
}

// A stable pseudo-random token, so logo names look like a panel's hashed file names.
QByteArray token(quint32 seed, int length) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out(length, Qt::Uninitialized);
    // Unsigned arithmetic wraps here, and the offset turns seed 0 into 12345. The xorshift steps
    // below never leave a zero state, so starting from 0 would give a token of nothing but 'a'.
    quint32 x = seed * 2654435761u + 12345u;
    for (int i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = alphabet[x % 62];
    }
    return out;
}

const char *const kLiveGroups[] = {
    "UK | Entertainment", "UK | News", "FR | G\xc3\xa9n\xc3\xa9ral",
    "DE | Sport",         "US | Kids", "AR | \xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1"};
// "Comédie" is split in two literals because a hex escape takes every hex digit after it: the "d"
// would otherwise join \xa9.
const char *const kMovieGroups[] = {"VOD | Action",
                                    "VOD | Drama",
                                    "VOD | Com\xc3\xa9"
                                    "die",
                                    "VOD | Kids",
                                    "VOD | 4K",
                                    "VOD | Documentary"};
const char *const kSeriesGroups[] = {"SERIES | Netflix", "SERIES | HBO", "SERIES | Anime"};
const char *const kWords[] = {"The",  "Last", "Night", "Blue",   "River",  "Ch\xc3\xa2teau",
                              "City", "Dark", "Road",  "Summer", "Secret", "King"};

// Reads the index as three base-12 digits, lowest first: 30 gives words 6, 2 and 0, "City Night
// The". Titles repeat after 1728, so callers add a number where names should differ for longer.
// The index must not be negative.
QByteArray title(int i) {
    return QByteArray(kWords[i % 12]) + ' ' + kWords[(i / 12) % 12] + ' ' + kWords[(i / 144) % 12];
}

} // namespace

QByteArray generatePlaylist(int entries) {
    QByteArray out("#EXTM3U x-tvg-url=\"http://epg.provider-example.net/xmltv.php\"\n");
    out.reserve(qsizetype(entries) * 280 + 64);
    const QByteArray server("http://line.provider-example.net:8080");
    for (int i = 0; i < entries; ++i) {
        const int kind = i % 10; // 0-1 live, 2-7 movie, 8-9 series episode
        QByteArray name;
        QByteArray group;
        QByteArray url;
        QByteArray tvgId;
        if (kind < 2) {
            name = "UK: " + title(i) + " " + n(i) + " FHD";
            group = kLiveGroups[(i / 10) % 6];
            tvgId = title(i).toLower().replace(' ', '.') + ".uk";
            url = server + "/jdoe42/Xk29fLq8/" + n(100000 + i);
        } else if (kind < 8) {
            name = title(i) + " " + n(i % 997) + " (" + n(1970 + i % 55) + ")";
            group = kMovieGroups[(i / 10) % 6];
            url = server + "/movie/jdoe42/Xk29fLq8/" + n(100000 + i) + (i % 3 ? ".mkv" : ".mp4");
        } else {
            const int show = i / 40;
            // Forty entries hold four blocks of ten with two episodes each, so a show gets
            // episodes 1 to 8 in one season. Entry 59 is show 1, block 1, kind 9: 2 + 1 + 1 makes
            // it "S02 E04".
            const int episode = (i / 10) % 4 * 2 + (kind - 8) + 1;
            name = title(show) + " " + n(show) + " S0" + n(1 + show % 3) + " E" +
                   n(episode).rightJustified(2, '0');
            group = kSeriesGroups[show % 3];
            url = server + "/series/jdoe42/Xk29fLq8/" + n(100000 + i) + ".mp4";
        }
        out += "#EXTINF:-1 tvg-id=\"" + tvgId + "\" tvg-name=\"" + name +
               "\" tvg-logo=\"http://img.provider-example.net/images/" + token(i, 24) +
               ".jpg\" group-title=\"" + group + "\"," + name + "\n" + url + "\n";
    }
    return out;
}

QByteArray generateVodStreams(int movies) {
    QByteArray out("[");
    out.reserve(qsizetype(movies) * 400 + 2);
    static const char *const extensions[] = {"mkv", "mp4", "avi", "mkv"};
    for (int i = 1; i <= movies; ++i) {
        if (i > 1)
            out += ',';
        const QByteArray year = n(1970 + i % 55);
        // Stays within 100 to 139, the ids generateVodCategories() lists; film 41 falls in 101.
        const int category = 100 + i % kMovieCategories;
        out += "{\"num\":" + n(i) + ",\"name\":\"" + title(i) + " " + n(i % 997) + " (" + year +
               ")\",\"title\":\"" + title(i) +
               "\",\"stream_type\":\"movie\",\"stream_id\":" + n(200000 + i) +
               ",\"stream_icon\":\"https:\\/\\/image.tmdb-example.org\\/t\\/p\\/w600\\/" +
               token(i, 24) + ".jpg\",\"rating\":\"" + n(i % 10) + "." + n(i % 7) +
               "\",\"rating_5based\":" + n(i % 5) + "." + n(i % 9) + ",\"added\":\"" +
               n(1600000000 + i * 37) + "\",\"is_adult\":\"0\",\"category_id\":\"" + n(category) +
               "\",\"category_ids\":[" + n(category) + "],\"container_extension\":\"" +
               extensions[i % 4] + "\",\"custom_sid\":" + (i % 2 ? "null" : "\"\"") +
               ",\"direct_source\":\"\"}";
    }
    out += ']';
    return out;
}

QByteArray generateVodCategories() {
    QByteArray out("[");
    for (int i = 0; i < kMovieCategories; ++i) {
        if (i > 0)
            out += ',';
        out += "{\"category_id\":\"" + n(100 + i) + "\",\"category_name\":\"" +
               kMovieGroups[i % 6] + " " + n(i) + "\",\"parent_id\":0}";
    }
    out += ']';
    return out;
}

} // namespace zelto::bench
