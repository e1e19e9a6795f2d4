// Reads a provider-sized XMLTV guide for a playlist of half its channels through the player's
// own guide fetch (the transport reading a local file, the streaming reader, the merge), and
// reports time, throughput, peak resident memory and the programmes kept.
//
//   guide_bench generate DIR   writes DIR/guide.xml (about 200 MB: 10,000 channels,
//                              1,500,000 programmes from yesterday on) and DIR/channels.txt
//                              (the ids of every other channel: the playlist)
//   guide_bench read DIR       one read; prints a RESULT line with a hash of every programme
//                              kept and the processor time

#include "services/m3u_guide.h"
#include "services/xmltv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <cstdio>
#include <ctime>

using namespace zelto;

namespace {

constexpr int kChannels = 10'000;
constexpr int kProgrammesPerChannel = 150;

qint64 statusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}

QByteArray channelId(int i) {
    return "c" + QByteArray::number(i).rightJustified(4, '0');
}

QByteArray xmltvTime(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())
               .toString(QStringLiteral("yyyyMMddHHmmss"))
               .toUtf8() +
           " +0000";
}

int generate(const QString &dir) {
    QDir().mkpath(dir);
    QFile guide(QDir(dir).filePath(QStringLiteral("guide.xml")));
    QFile channels(QDir(dir).filePath(QStringLiteral("channels.txt")));
    if (!guide.open(QIODevice::WriteOnly) || !channels.open(QIODevice::WriteOnly))
        return 1;
    // Programmes of 20 to 50 minutes from the start of yesterday, as a guide of a few days.
    const qint64 from = guideWindow(QDateTime::currentSecsSinceEpoch()).first;
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench\">\n";
    for (int c = 0; c < kChannels; ++c) {
        out += "  <channel id=\"" + channelId(c) + "\">\n    <display-name lang=\"en\">Channel " +
               QByteArray::number(c) + "</display-name>\n    <icon src=\"http://img.example/" +
               QByteArray::number(c) + ".png\"/>\n  </channel>\n";
        if (c % 2 == 0)
            channels.write(channelId(c) + '\n');
    }
    guide.write(out);
    for (int c = 0; c < kChannels; ++c) {
        out.clear();
        qint64 start = from + (c % 6) * 300;
        for (int p = 0; p < kProgrammesPerChannel; ++p) {
            const qint64 stop = start + 60 * (20 + (c * 7 + p * 13) % 31);
            const int show = (c * 31 + p * 17) % 997;
            out += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) +
                   "\" channel=\"" + channelId(c) + "\"><title>Show " + QByteArray::number(show) +
                   "</title><desc>Part " + QByteArray::number(p) + ".</desc></programme>\n";
            start = stop;
        }
        guide.write(out);
    }
    guide.write("</tv>\n");
    std::printf("wrote %s (%.1f MB, %d channels, %d programmes)\n", qPrintable(guide.fileName()),
                double(guide.size()) / 1e6, kChannels, kChannels * kProgrammesPerChannel);
    return 0;
}

// Processor time of the whole process: on a shared machine it is what the work itself costs.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What was kept, in the order kept, so that a change to the reader can be shown to keep the
// same.
QByteArray keptHash(const GuideData &data) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const GuideChannel &channel : data.channels) {
        hash.addData(channel.id.toUtf8() + '\n' + channel.names.join('|').toUtf8() + '\n');
        for (const GuideProgramme &p : channel.programmes) {
            const quint32 times[] = {p.start, p.stop};
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(times), sizeof times));
            hash.addData(data.text.view(p.title));
            hash.addData("\t");
            hash.addData(data.text.view(p.desc));
            hash.addData("\n");
        }
    }
    return hash.result().toHex().left(16);
}

int read(const QString &dir) {
    const QString path = QDir(dir).filePath(QStringLiteral("guide.xml"));
    QFile list(QDir(dir).filePath(QStringLiteral("channels.txt")));
    if (!list.open(QIODevice::ReadOnly))
        return 1;
    QList<GuideChannelKey> keys;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        GuideChannelKey key;
        key.streamId = keys.size();
        key.tvgId = QString::fromUtf8(line);
        key.name = QStringLiteral("Playlist name ") + QString::number(keys.size());
        keys.append(key);
    }
    const qint64 baseKiB = statusKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const double processorStart = processorSeconds();
    const GuideFetch fetched = fetchGuides({QUrl::fromLocalFile(path).toString()}, keys,
                                           QDateTime::currentSecsSinceEpoch(), {});
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double processor = processorSeconds() - processorStart;
    if (!fetched.data)
        return 1;
    M3UGuide guide;
    guide.data = fetched.data;
    guide.keys = keys;
    guide.rematch();
    const double mb = double(QFileInfo(path).size()) / 1e6;
    std::printf("RESULT zelto %.3f %.1f %lld %lld %lld %lld %s %.3f\n", seconds, mb,
                static_cast<long long>(fetched.data->programmeCount()),
                static_cast<long long>(statusKiB("VmHWM:")), static_cast<long long>(baseKiB),
                static_cast<long long>(guide.match.size()), keptHash(*fetched.data).constData(),
                processor);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("generate"))
        return generate(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("read"))
        return read(args[2]);
    std::fprintf(stderr, "usage: guide_bench generate DIR | guide_bench read DIR\n");
    return 2;
}
