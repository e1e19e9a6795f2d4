#include "playback/engine.h"

#include <QStringList>

#include <algorithm>

namespace zelto {

bool isNetworkStreamUrl(const QString &url) {
    static const QStringList schemes{"http", "https", "rtmp", "rtmps", "rtsp",
                                     "rtp",  "udp",   "srt",  "mms"};
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    if (separator <= 0)
        return false;
    // Compared before any parsing, so that leading blanks or odd characters never turn a
    // local address into one that looks remote.
    const QStringView scheme = QStringView(url).first(separator);
    return std::any_of(schemes.cbegin(), schemes.cend(), [scheme](const QString &allowed) {
        return scheme.compare(allowed, Qt::CaseInsensitive) == 0;
    });
}

} // namespace zelto
