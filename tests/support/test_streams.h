#pragma once

#include "support/http_server.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zelto::test {

// Short test streams made with ffmpeg when a test starts: an HLS playlist with its segments,
// an MPEG-TS file and an MP4 file with a subtitle track, all with a moving picture and a tone.
class TestStreams {
public:
    static constexpr const char *kSubtitleText = "Hello from the subtitles";

    // Runs ffmpeg; false (with `error` set) when it is missing or fails.
    bool generate(QString *error = nullptr);
    QString dir() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Seconds of each stream.
    static constexpr int kSeconds = 4;
    static constexpr int kMp4Seconds = 10;

private:
    QTemporaryDir m_dir;
};

// Serves the files of a folder over loopback HTTP with the types and byte ranges players
// expect; every request is recorded by the underlying server.
class StreamServer {
public:
    explicit StreamServer(const QString &dir);
    HttpServer &http() { return m_http; }
    QUrl url(const QString &path) const { return m_http.url(path); }

private:
    QString m_dir;
    HttpServer m_http;
};

// Answers a request for one file with its type and the byte range asked for; 404 when the
// file cannot be read.
Response fileResponse(const QString &filePath, const Request &request);

// True when at least a tenth of the image's pixels are clearly not black.
bool hasPicture(const QImage &image);

} // namespace zelto::test
