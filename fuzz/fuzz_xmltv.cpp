// The guide reader must not fault on anything, and the whole guide at once and the same guide
// in pieces, when both read to the end, must keep the same programmes; so must the guide
// compressed with gzip, whose bytes are then fed in pieces too. (Whether and where the parser
// finds a fault may depend on how much text it was given at a time.)

#include "fuzz_support.h"
#include "services/xmltv.h"

#include <zlib.h>

#include <limits>

using namespace zelto;

namespace {

const QList<GuideChannelKey> &keys() {
    static const QList<GuideChannelKey> k = [] {
        QList<GuideChannelKey> out;
        const char *ids[] = {"a", "b", "c.tv", ""};
        const char *names[] = {"Alpha", "", "Cee TV", "Dee"};
        for (int i = 0; i < 4; ++i) {
            GuideChannelKey key;
            key.streamId = i;
            key.tvgId = QString::fromLatin1(ids[i]);
            key.name = QString::fromLatin1(names[i]);
            out.append(key);
        }
        return out;
    }();
    return k;
}

struct Reading {
    QByteArray dump;
    QString error;
};

template <typename Feed> Reading read(Feed feedAll) {
    static const GuideWanted wanted(keys());
    GuideData data;
    XmltvLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxProgrammes = 20'000;
    XmltvReader reader(wanted, data, std::numeric_limits<qint64>::min() / 2,
                       std::numeric_limits<qint64>::max() / 2, limits);
    feedAll(reader);
    reader.finish();
    data.finish();
    Reading out;
    out.error = reader.error().value_or(QString());
    for (const GuideChannel &channel : data.channels) {
        out.dump += channel.id.toUtf8() + '\n' + channel.names.join('\n').toUtf8() + '\n';
        for (const GuideProgramme &p : channel.programmes)
            out.dump += QByteArray::number(p.start) + ' ' + QByteArray::number(p.stop) + ' ' +
                        data.text.view(p.title).toByteArray() + '\n' +
                        data.text.view(p.desc).toByteArray() + '\n';
    }
    // Every match of the playlist's channels points at a channel the guide kept.
    for (const int index : matchChannels(keys(), data))
        if (index < 0 || index >= int(data.channels.size()))
            fuzz::mismatch("a match points outside the guide", out.dump, QByteArray::number(index));
    return out;
}

QByteArray gzip(QByteArrayView text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(text.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

void expectSame(const char *what, const Reading &a, const Reading &b) {
    if (a.error.isEmpty() && b.error.isEmpty() && a.dump != b.dump)
        fuzz::mismatch(what, a.error.toUtf8() + '\n' + a.dump, b.error.toUtf8() + '\n' + b.dump);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::Cut input = fuzz::cut(fuzz::bytes(data, size));
    const fuzz::ExactCopy whole(input.text);
    const Reading once = read([&](XmltvReader &reader) { reader.feed(whole.view()); });
    const Reading pieces = read([&](XmltvReader &reader) {
        fuzz::feedInPieces(input.text, input.plan,
                           [&](QByteArrayView piece) { return reader.feed(piece); });
    });
    expectSame("guide: whole text vs pieces", once, pieces);
    // Text that starts like gzip is read as gzip; everything else also reads the same packed.
    if (input.text.size() < 2 || input.text[0] != '\x1f') {
        const QByteArray packed = gzip(input.text);
        const Reading unpacked = read([&](XmltvReader &reader) {
            fuzz::feedInPieces(packed, input.plan,
                               [&](QByteArrayView piece) { return reader.feed(piece); });
        });
        expectSame("guide: plain vs gzip", once, unpacked);
    }
    return 0;
}
