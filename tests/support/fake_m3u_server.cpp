/*
 * Answers HTTP requests with one playlist, which the default handler splits, delays or cuts as
 * Options say. The `generate` function builds a repeatable playlist of any length whose text can
 * be handed to `serve`.
 */
#include "support/fake_m3u_server.h"

namespace zelto::test {

FakeM3UServer::FakeM3UServer() {
    serve(QByteArray("#EXTM3U\n"));
}

QString FakeM3UServer::link(const QString &path) const {
    return m_server.url(path).toString();
}

void FakeM3UServer::serve(QByteArray body, Options options) {
    // The handler keeps its own copies of body and options, so it outlives this call and builds a
    // fresh response for each request.
    m_server.setDefaultHandler([body = std::move(body), options](const Request &) {
        Response r;
        r.status = options.status;
        r.setHeader("Content-Type", "audio/x-mpegurl");
        r.chunked = options.chunked;
        r.firstByteDelayMs = options.firstByteDelayMs;
        r.cutAfterBytes = options.cutAfterBytes;
        if (options.pieceSize <= 0) {
            r.body.append(Chunk{body, options.pieceDelayMs});
        } else {
            // A 10-byte body with pieceSize 4 gives pieces of 4, 4 and 2 bytes. The branch above
            // takes sizes of zero or below, with which this loop would never end.
            for (qsizetype at = 0; at < body.size(); at += options.pieceSize)
                r.body.append(Chunk{body.mid(at, options.pieceSize), options.pieceDelayMs});
        }
        return r;
    });
}

QByteArray FakeM3UServer::generate(int entries) {
    QByteArray out("#EXTM3U x-tvg-url=\"http://epg.example.net/guide.xml.gz\"\n");
    out.reserve(qsizetype(entries) * 270);
    static const char *const groups[] = {
        "News",           "Sport",       "Kids",  "Movies | Action",
        "Movies | Drama", "Documentary", "Music", "Comedy"};
    for (int i = 0; i < entries; ++i) {
        const int kind = i % 10; // 0,1 live; 2..7 movie; 8,9 series
        const QByteArray n = QByteArray::number(i);
        // The group changes every 7 entries and wraps after 56, regardless of kind: entry 7 is a
        // movie in "Sport".
        const QByteArray group = groups[(i / 7) % 8];
        out += "#EXTINF:-1 tvg-id=\"ch" + n + ".example\" tvg-name=\"Title " + n +
               "\" tvg-logo=\"http://img.example.net/logos/" + n + ".png\" group-title=\"" + group +
               "\",";
        if (kind < 2) {
            out +=
                "Channel " + n + " HD\nhttp://provider.example.net:8080/user/pass/" + n + ".ts\n";
        } else if (kind < 8) {
            out += "Movie number " + n +
                   " (2019)\nhttp://provider.example.net:8080/movie/user/"
                   "pass/" +
                   n + ".mkv\n";
        } else {
            const int show = i / 100;
            // Each block of 100 entries is one show with episodes 1 to 20. Entry 238 gives show 2,
            // season 3, episode 3 + 0 + 1 = 4, or "S03E04"; entry 239 gives "S03E14".
            const int episode = (i / 10) % 10 + (kind - 8) * 10 + 1;
            out += "Show " + QByteArray::number(show) + " S0" + QByteArray::number(1 + show % 3) +
                   "E" + QByteArray::number(episode).rightJustified(2, '0') +
                   "\nhttp://provider.example.net:8080/series/user/pass/" + n + ".mp4\n";
        }
    }
    return out;
}

} // namespace zelto::test
