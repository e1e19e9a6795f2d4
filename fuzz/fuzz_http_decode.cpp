// The decoding of an HTTP answer's body that the transport does itself: gzip or deflate
// inflation with its check that the compressed stream ended, then the UTF-8 check or repair.
// The body fed whole and the same body fed in pieces must give the same bytes, the same count
// of repaired bytes and the same failure; a body the target compressed itself must decode to
// its text.
//
// The first byte of an input picks the case: bits 0-1 the encoding (none, gzip, zlib deflate,
// raw deflate), bits 2-3 the UTF-8 handling (strict, repair, none), bit 4 whether the rest is
// the body as sent or a text the target compresses first, bits 5-7 how that compressed body is
// spoilt (not at all, cut short, one byte changed, a second gzip member or trailing bytes).

#include "fuzz_support.h"
#include "services/http_transport.h"
#include "services/inflater.h"

#include <zlib.h>

#include <optional>

using namespace zelto;

namespace {

enum class Encoding { None, Gzip, Zlib, Raw };
enum class Failure { None, Damaged, Closed, NotUtf8 };

const char *failureName(Failure f) {
    switch (f) {
    case Failure::None:
        return "none";
    case Failure::Damaged:
        return "damaged";
    case Failure::Closed:
        return "closed";
    case Failure::NotUtf8:
        return "not UTF-8";
    }
    return "?";
}

struct Decoded {
    QByteArray bytes;
    qint64 repaired = 0;
    Failure failure = Failure::None;
};

QByteArray compress(QByteArrayView text, Encoding encoding) {
    z_stream z{};
    const int bits = encoding == Encoding::Gzip ? 15 + 16 : encoding == Encoding::Zlib ? 15 : -15;
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(text.size()))),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// The body as the transport's callbacks handle it: inflated when encoded, then checked.
class Decoder {
public:
    Decoder(Encoding encoding, Utf8Check check) : m_check(check) {
        if (encoding != Encoding::None)
            m_inflater.emplace(encoding == Encoding::Gzip ? Inflater::Kind::Gzip
                                                          : Inflater::Kind::Deflate);
    }

    bool body(QByteArrayView data) {
        if (m_inflater) {
            const bool ok =
                m_inflater->feed(data, [this](QByteArrayView out) { return deliver(out); });
            if (!ok && m_inflater->damaged())
                fail(Failure::Damaged);
            return ok;
        }
        return deliver(data);
    }

    Decoded finish() {
        if (m_result.failure == Failure::None) {
            if (m_inflater && !m_inflater->complete())
                fail(Failure::Closed);
            else if (m_check == Utf8Check::Strict && !m_strict.finish())
                fail(Failure::NotUtf8);
            else if (m_check == Utf8Check::Repair)
                m_repair.finish(append());
        }
        m_result.repaired = m_repair.replacedBytes();
        return std::move(m_result);
    }

private:
    std::function<bool(QByteArrayView)> append() {
        return [this](QByteArrayView piece) {
            m_result.bytes.append(piece);
            return true;
        };
    }

    bool deliver(QByteArrayView piece) {
        if (piece.isEmpty())
            return true;
        switch (m_check) {
        case Utf8Check::Strict:
            if (!m_strict.feed(piece)) {
                fail(Failure::NotUtf8);
                return false;
            }
            m_result.bytes.append(piece);
            return true;
        case Utf8Check::Repair:
            return m_repair.feed(piece, append());
        case Utf8Check::Off:
            m_result.bytes.append(piece);
            return true;
        }
        return false;
    }

    void fail(Failure why) {
        if (m_result.failure == Failure::None)
            m_result.failure = why;
    }

    Utf8Check m_check;
    std::optional<Inflater> m_inflater;
    Utf8Validator m_strict;
    Utf8Repair m_repair;
    Decoded m_result;
};

void expectSame(const Decoded &whole, const Decoded &pieces) {
    if (whole.failure != pieces.failure)
        fuzz::mismatch("failure: whole vs pieces", failureName(whole.failure),
                       failureName(pieces.failure));
    if (whole.failure != Failure::None)
        return;
    if (whole.bytes != pieces.bytes)
        fuzz::mismatch("bytes: whole vs pieces", whole.bytes.toHex(), pieces.bytes.toHex());
    if (whole.repaired != pieces.repaired)
        fuzz::mismatch("repaired bytes: whole vs pieces", QByteArray::number(whole.repaired),
                       QByteArray::number(pieces.repaired));
}

// What an intact body compressed from `text` must decode to.
void expectText(QByteArrayView text, Utf8Check check, const Decoded &got) {
    const bool valid = isValidUtf8(text);
    if (check == Utf8Check::Strict && !valid) {
        if (got.failure != Failure::NotUtf8)
            fuzz::mismatch("text that is not UTF-8 passed the strict check",
                           text.toByteArray().toHex(), failureName(got.failure));
        return;
    }
    if (got.failure != Failure::None)
        fuzz::mismatch("an intact body failed", text.toByteArray().toHex(),
                       failureName(got.failure));
    if (check == Utf8Check::Repair) {
        if (!isValidUtf8(got.bytes))
            fuzz::mismatch("repaired text that is not UTF-8", text.toByteArray().toHex(),
                           got.bytes.toHex());
        if (valid && (got.bytes != text || got.repaired != 0))
            fuzz::mismatch("valid text changed by the repair", text.toByteArray().toHex(),
                           got.bytes.toHex());
        if (!valid && got.repaired == 0)
            fuzz::mismatch("text repaired without a count", text.toByteArray().toHex(),
                           got.bytes.toHex());
        return;
    }
    if (got.bytes != text)
        fuzz::mismatch("decoded body vs its text", text.toByteArray().toHex(), got.bytes.toHex());
}

Decoded decodeWhole(QByteArrayView body, Encoding encoding, Utf8Check check) {
    Decoder decoder(encoding, check);
    const fuzz::ExactCopy copy(body);
    if (!body.isEmpty())
        decoder.body(copy.view());
    return decoder.finish();
}

Decoded decodeInPieces(QByteArrayView body, QByteArrayView plan, Encoding encoding,
                       Utf8Check check) {
    Decoder decoder(encoding, check);
    fuzz::feedInPieces(body, plan, [&](QByteArrayView piece) { return decoder.body(piece); });
    return decoder.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return -1;
    const auto config = data[0];
    const auto encoding = static_cast<Encoding>(config & 3);
    const Utf8Check check = (config >> 2 & 3) == 0   ? Utf8Check::Strict
                            : (config >> 2 & 3) == 2 ? Utf8Check::Off
                                                     : Utf8Check::Repair;
    const bool compressHere = (config >> 4 & 1) && encoding != Encoding::None;
    const int spoil = config >> 5;
    const fuzz::Cut input = fuzz::cut(fuzz::bytes(data + 1, size - 1));

    QByteArray body = input.text.toByteArray();
    bool intact = false;
    if (compressHere) {
        body = compress(input.text, encoding);
        // Where a spoilt body is changed, from the plan so that it varies with the input.
        const qsizetype at =
            input.plan.isEmpty() ? 0 : static_cast<unsigned char>(input.plan[0]) % body.size();
        switch (spoil) {
        case 0:
            intact = true;
            break;
        case 1:
            body.truncate(at);
            break;
        case 2:
            body[at] = static_cast<char>(body[at] ^ (input.plan.size() > 1 ? input.plan[1] : 1));
            break;
        case 3:
            body += compress(input.text, Encoding::Gzip);
            break;
        default:
            body += input.plan.toByteArray();
            break;
        }
    }

    const Decoded whole = decodeWhole(body, encoding, check);
    const Decoded pieces = decodeInPieces(body, input.plan, encoding, check);
    expectSame(whole, pieces);
    if (intact)
        expectText(input.text, check, whole);
    return 0;
}
