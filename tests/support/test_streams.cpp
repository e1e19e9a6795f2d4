/*
 * Makes small media files with ffmpeg in a temporary folder and serves a folder's files over HTTP
 * with byte ranges. TestStreams::generate() has to succeed before its files can be served; a
 * StreamServer given the same folder then maps request paths straight onto it, reading the file
 * anew for each request. hasPicture() is independent of both and judges a captured frame.
 */
#include "support/test_streams.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace zelto::test {

namespace {

// Blocks until ffmpeg ends. Its two output channels are merged, so that on failure readAll() hands
// the caller what ffmpeg printed. The -y option keeps it from stopping to ask before it overwrites
// a file.
bool runFfmpeg(const QStringList &arguments, QString *error) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForStarted()) {
        if (error)
            *error = QStringLiteral("ffmpeg could not be started");
        return false;
    }
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

QByteArray contentType(const QString &path) {
    if (path.endsWith(QLatin1String(".m3u8")))
        return "application/vnd.apple.mpegurl";
    if (path.endsWith(QLatin1String(".ts")))
        return "video/mp2t";
    if (path.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    return "application/octet-stream";
}

} // namespace

bool TestStreams::generate(QString *error) {
    if (!m_dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Both lavfi generators run without end, so it is the -t option of each output that limits the
    // length.
    const QString seconds = QString::number(kSeconds);
    const QStringList source{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25",
                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    // At 25 frames a second, -g 25 puts a keyframe at least once a second, which lets the HLS
    // output cut its one-second segments.
    const QStringList codecs{"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
                             "-g",       "25",      "-c:a", "aac",     "-b:a",    "64k"};
    // ffmpeg does not create the playlist's folder itself.
    QDir().mkpath(file(QStringLiteral("hls")));
    if (!runFfmpeg(source + QStringList{"-t", seconds} + codecs +
                       QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                   file(QStringLiteral("hls/stream.m3u8"))},
                   error))
        return false;
    if (!runFfmpeg(source + QStringList{"-t", seconds} + codecs +
                       QStringList{"-f", "mpegts", file(QStringLiteral("stream.ts"))},
                   error))
        return false;

    QFile srt(file(QStringLiteral("subs.srt")));
    if (!srt.open(QIODevice::WriteOnly))
        return false;
    // One cue from 0 to 9 seconds, so the text is showing for nearly all of the 10-second movie.
    srt.write(QByteArray("1\n00:00:00,000 --> 00:00:09,000\n") + kSubtitleText + "\n\n");
    srt.close();
    // Inputs are numbered in order: 0 is the picture, 1 the tone and 2 the subtitle file, which
    // the -map options rely on. MP4 needs its text as mov_text, and faststart moves the index to
    // the front so that a player can start before it has the end of the file.
    return runFfmpeg(source +
                         QStringList{"-i", srt.fileName(), "-t", QString::number(kMp4Seconds),
                                     "-map", "0:v", "-map", "1:a", "-map", "2:s"} +
                         codecs +
                         QStringList{"-c:s", "mov_text", "-movflags", "+faststart",
                                     file(QStringLiteral("movie.mp4"))},
                     error);
}

StreamServer::StreamServer(const QString &dir) : m_dir(dir) {
    m_http.setDefaultHandler([this](const Request &request) {
        // The path is normalised first; one that still holds two dots in a row gets a 400 instead
        // of a file.
        const QString relative = QDir::cleanPath(request.path);
        if (relative.contains(QLatin1String("..")))
            return Response::text("bad path", 400);
        return fileResponse(m_dir + relative, request);
    });
}

// For a 1000-byte file, "bytes=200-" gives bytes 200 to 999, a body of 800 bytes, and
// "bytes=990-2000" is clamped to 990-999. A header in another form, such as the suffix range
// "bytes=-500" or a list of ranges, does not match the pattern and gets the whole file.
Response fileResponse(const QString &filePath, const Request &request) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Response::text("not found", 404);
    const QByteArray all = file.readAll();
    Response response;
    response.headers = {{"Content-Type", contentType(filePath)}, {"Accept-Ranges", "bytes"}};
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto match = range.match(QString::fromLatin1(request.header("Range")));
    if (match.hasMatch()) {
        const qint64 from = match.captured(1).toLongLong();
        qint64 to = match.captured(2).isEmpty() ? all.size() - 1 : match.captured(2).toLongLong();
        to = qMin(to, qint64(all.size()) - 1);
        // A start past the last byte, which includes any start in an empty file, is answered with
        // 416 and the real size.
        if (from >= all.size() || from > to) {
            Response none = Response::text("", 416);
            none.setHeader("Content-Range", "bytes */" + QByteArray::number(all.size()));
            return none;
        }
        response.status = 206;
        response.setHeader("Content-Range", "bytes " + QByteArray::number(from) + "-" +
                                                QByteArray::number(to) + "/" +
                                                QByteArray::number(all.size()));
        response.body = {Chunk{all.mid(from, to - from + 1), 0}};
        return response;
    }
    response.body = {Chunk{all, 0}};
    return response;
}

// Looks at every fourth pixel of every fourth row: a 320x180 image gives 80 x 45 = 3600 samples,
// of which 360 must be lit. A sample is lit when its three channels add up to more than 60 of the
// possible 765, so near-black noise does not count.
bool hasPicture(const QImage &image) {
    if (image.isNull())
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 lit = 0;
    qint64 total = 0;
    for (int y = 0; y < rgb.height(); y += 4) {
        for (int x = 0; x < rgb.width(); x += 4) {
            const QRgb pixel = rgb.pixel(x, y);
            ++total;
            if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60)
                ++lit;
        }
    }
    return total > 0 && lit * 10 >= total;
}

} // namespace zelto::test
