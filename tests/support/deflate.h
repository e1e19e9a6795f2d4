#pragma once

// Header-only and on zlib alone, so that the devpanel, the benchmarks and the fuzz targets,
// which build without the test framework, compress with the same code as the tests.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <zlib.h>

namespace zelto::test {

// `data` compressed in one piece; `windowBits` as zlib takes them: 31 for gzip, 15 for zlib,
// -15 for raw deflate.
inline QByteArray deflated(QByteArrayView data, int windowBits, int level = Z_BEST_SPEED) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("zlib could not start a compression");
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    // The bound leaves room for all of it, so anything short of the end is zlib failing.
    if (done != Z_STREAM_END)
        qFatal("zlib could not compress %lld bytes", qlonglong(data.size()));
    return out;
}

// `data` as a server that compresses its answers with gzip sends it.
inline QByteArray gzipped(QByteArrayView data, int level = Z_BEST_SPEED) {
    return deflated(data, 31, level);
}

} // namespace zelto::test
