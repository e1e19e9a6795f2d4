#include "models/record.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zelto {

namespace {

// ---------------------------------------------------------------------------------------
// Key table

constexpr std::array<const char *, key::known_count> kKnownKeys = {
    "name",
    "title",
    "num",
    "stream_id",
    "series_id",
    "stream_icon",
    "cover",
    "category_id",
    "category_name",
    "rating",
    "rating_5based",
    "added",
    "last_modified",
    "container_extension",
    "tv_archive",
    "year",
    "releaseDate",
    "release_date",
    "genre",
    "plot",
    "direct_url",
    "zelto_type",
    "zelto_series",
    "zelto_season",
    "zelto_episode",
    "id",
    "episode_num",
    "description",
    "start",
    "start_timestamp",
    "stop_timestamp",
    "has_archive",
};

constexpr std::array<qsizetype, key::known_count> kKnownLengths = [] {
    std::array<qsizetype, key::known_count> lengths{};
    for (size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = std::char_traits<char>::length(kKnownKeys[i]);
    return lengths;
}();

// Equality of two byte runs of the same length with fixed-size loads the compiler inlines,
// never reading outside either run; key names are short, where a call to memcmp costs more
// than the comparison.
// Whether the first and the last `Word` of two runs of `n` bytes, sizeof(Word) <= n, match:
// for n up to twice the word's size, whether the runs match.
template <typename Word> inline bool sameEnds(const char *a, const char *b, qsizetype n) {
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline bool equalBytes(const char *a, const char *b, qsizetype n) {
    if (n > 32)
        return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    if (n >= 16)
        return sameEnds<quint64>(a, b, 16) && sameEnds<quint64>(a + n - 16, b + n - 16, 16);
    if (n >= 8)
        return sameEnds<quint64>(a, b, n);
    if (n >= 4)
        return sameEnds<quint32>(a, b, n);
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

constexpr int kBuckets = 256;

unsigned bucketOf(QByteArrayView name) {
    const auto n = static_cast<unsigned>(name.size());
    if (n == 0)
        return 0;
    const auto first = static_cast<unsigned char>(name.front());
    const auto last = static_cast<unsigned char>(name.back());
    const auto middle = static_cast<unsigned char>(name[n / 2]);
    return (n * 31u + first * 7u + last * 3u + middle) & (kBuckets - 1);
}

// The known names hash into a fixed table that is read without a lock; names first seen at
// run time go into a locked table behind it.
struct KeyTable {
    std::array<std::array<qint16, 4>, kBuckets> known{};
    std::mutex lock;
    std::deque<QByteArray> names;
    QHash<QByteArray, quint16> ids;

    KeyTable() {
        for (auto &bucket : known)
            bucket.fill(-1);
        for (quint16 i = 0; i < key::known_count; ++i) {
            const QByteArray name(kKnownKeys[i]);
            names.push_back(name);
            ids.insert(name, i);
            auto &bucket = known[bucketOf(name)];
            for (auto &slot : bucket) {
                if (slot < 0) {
                    slot = static_cast<qint16>(i);
                    break;
                }
            }
        }
    }

    int findKnown(QByteArrayView name) const {
        for (qint16 slot : known[bucketOf(name)]) {
            if (slot < 0)
                return -1;
            if (kKnownLengths[slot] == name.size() &&
                equalBytes(kKnownKeys[slot], name.data(), name.size()))
                return slot;
        }
        return -1;
    }
};

KeyTable &keyTable() {
    static KeyTable table;
    return table;
}

// ---------------------------------------------------------------------------------------
// Field layout: key id (2 bytes), type (1 byte), value length (varint), value bytes.
// A long string equal to an earlier field's is stored as a reference to that field.

constexpr quint8 kRefType = 6;

quint32 getVarint(const char *&p) {
    quint32 v = 0;
    int shift = 0;
    while (true) {
        const auto b = static_cast<quint8>(*p++);
        v |= static_cast<quint32>(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

struct Field {
    quint16 key;
    quint8 type;
    const char *start; // the field's first byte
    QByteArrayView bytes;
    QByteArrayView name; // of a field that carries its own name
};

using record_detail::kNamedKey;

template <typename Fn> void forEachField(const char *p, qsizetype size, Fn fn) {
    const char *end = p + size;
    while (p < end) {
        Field f;
        f.start = p;
        f.key = static_cast<quint16>(static_cast<quint8>(p[0]) | (static_cast<quint8>(p[1]) << 8));
        f.type = static_cast<quint8>(p[2]);
        p += 3;
        const quint32 len = getVarint(p);
        f.bytes = QByteArrayView(p, len);
        if (f.key == kNamedKey) [[unlikely]] {
            const char *q = p;
            const quint32 nameLength = getVarint(q);
            f.name = QByteArrayView(q, nameLength);
            f.bytes = QByteArrayView(q + nameLength, p + len - (q + nameLength));
        }
        p += len;
        if (!fn(f))
            return;
    }
}

template <typename Fn> void forEachField(const QByteArray &data, Fn fn) {
    forEachField(data.constData(), data.size(), fn);
}

template <typename Fn> void forEachField(QByteArrayView data, Fn fn) {
    forEachField(data.data(), data.size(), fn);
}

template <typename Data> RecordValue resolve(const Data &data, const Field &f) {
    if (f.type != kRefType)
        return {static_cast<ValueType>(f.type), f.bytes};
    const char *p = f.bytes.data();
    const quint32 back = getVarint(p);
    const char *target = f.start - back;
    const char *q = target + 3;
    const quint32 len = getVarint(q);
    Q_UNUSED(data);
    return {static_cast<ValueType>(static_cast<quint8>(target[2])), QByteArrayView(q, len)};
}

// ---------------------------------------------------------------------------------------
// JSON

inline bool isWs(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Writes the UTF-8 form of `cp` at `out` and gives its length.
int putUtf8(char *out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xc0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xe0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (cp & 0x3f));
        return 3;
    }
    out[0] = static_cast<char>(0xf0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (cp & 0x3f));
    return 4;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What the first byte of a character of two to four bytes says: its length and the range its
// second byte must fall in, which excludes overlong forms, surrogates and code points past
// U+10FFFF; a length of 0 when the byte begins no such character.
struct Utf8Lead {
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
};

inline Utf8Lead utf8Lead(unsigned char c) {
    Utf8Lead lead;
    if (c >= 0xc2 && c <= 0xdf) {
        lead.length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        lead.length = 3;
        if (c == 0xe0)
            lead.low = 0xa0;
        else if (c == 0xed)
            lead.high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        lead.length = 4;
        if (c == 0xf0)
            lead.low = 0x90;
        else if (c == 0xf4)
            lead.high = 0x8f;
    }
    return lead;
}

// The length of the well-formed UTF-8 character of two to four bytes at `p`, or 0 when none
// starts there.
inline int utf8CharAt(const char *p, qsizetype left) {
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    const Utf8Lead lead = utf8Lead(s[0]);
    if (lead.length == 0 || left < lead.length || s[1] < lead.low || s[1] > lead.high)
        return 0;
    for (int i = 2; i < lead.length; ++i)
        if ((s[i] & 0xc0) != 0x80)
            return 0;
    return lead.length;
}

const QByteArray kEllipsis("\xe2\x80\xa6");
constexpr qsizetype kPlotLimit = 300;

// Buffers that every parse on a thread reuses, so that reading a long list allocates little
// more than the records themselves.
// The objects of one list mostly have the same members in the same order, so each member's
// key is first compared with the key the previous object had in that place; only a
// mismatch takes the lookup.
struct KeyShape {
    static constexpr int kPlaces = 48;
    struct Place {
        std::string name;
        int id = -1; // as the lookup resolved it for the mode the shape belongs to
        bool known = false;
        // The name's raw bytes with the closing quote and the colon, when it had no escapes:
        // matching these skips reading the key altogether.
        std::string member;
    };
    std::array<Place, kPlaces> places;
};

struct ParseBuffers {
    RecordBuilder builder{RecordBuilder::Packing::On};
    std::string scratch; // decoded text of a string with escapes
    std::string keyScratch;
    KeyShape wholeShape;
    KeyShape slimShape;
};

// Thread-local storage of this library is reached directly rather than through a lookup call
// per access; the library is linked, never loaded at run time.
#if defined(__GNUC__)
#define ZELTO_FAST_TLS [[gnu::tls_model("initial-exec")]]
#else
#define ZELTO_FAST_TLS
#endif

// A small step of the parser's loop kept inline whatever the compiler makes of the calls in it:
// its heuristics move with every change to the builder's rare paths.
#if defined(__GNUC__)
#define ZELTO_HOT_INLINE __attribute__((always_inline))
#else
#define ZELTO_HOT_INLINE
#endif

ParseBuffers &parseBuffers() {
    ZELTO_FAST_TLS thread_local ParseBuffers buffers;
    return buffers;
}

// Lets go of what one unusually long text made a thread's buffers grow to, when a parse ends:
// they live as long as the thread.
struct KeepBuffersSmall {
    ParseBuffers &buffers;
    ~KeepBuffersSmall() {
        constexpr size_t kKeep = 1 << 20;
        if (buffers.scratch.capacity() > kKeep)
            std::string().swap(buffers.scratch);
        if (buffers.keyScratch.capacity() > kKeep)
            std::string().swap(buffers.keyScratch);
    }
};

class Parser {
public:
    Parser(QByteArrayView json, ParseBuffers &buffers = parseBuffers())
        : p(json.data()), end(json.data() + json.size()), scratch(buffers.scratch),
          keyScratch(buffers.keyScratch), wholeShape(buffers.wholeShape),
          slimShape(buffers.slimShape), keys(keyTable()) {}

    const char *p;
    const char *end;
    // Whether the text's UTF-8 is checked while reading it: for text nobody checked before.
    bool checkUtf8 = false;
    // Whether a line feed ends the text: it is then no white space, and nothing can read past
    // it.
    bool oneLine = false;
    std::string &scratch;
    std::string &keyScratch;
    KeyShape &wholeShape;
    KeyShape &slimShape;
    // Looked up once per parse rather than once per key.
    const KeyTable &keys;

    void ws() {
        // Compact JSON has no white space between tokens: one test settles the usual case.
        if (p >= end || static_cast<unsigned char>(*p) > 0x20)
            return;
        while (p < end && isWs(*p) && !(oneLine && *p == '\n'))
            ++p;
    }

    // Where the plain run of a string ends; when the text's UTF-8 is checked as it is read,
    // also at every character outside ASCII.
    const char *stop(const char *from) const {
        return checkUtf8 ? scan::stringStop<true>(from, end) : scan::stringStop<false>(from, end);
    }

    // Reads a string after its opening quote. Without escapes the result views the input;
    // with them it views `buffer`. Fails on raw control characters and bad escapes.
    bool readString(QByteArrayView &result, std::string &buffer) {
        const char *start = p;
        p = stop(p);
        if (p < end && *p == '"') [[likely]] {
            result = QByteArrayView(start, p - start);
            ++p;
            return true;
        }
        return readRest(start, result, buffer);
    }

    // The rest of `readString` once its plain run stopped at something other than the closing
    // quote; kept out of line so that the common case stays small enough to inline.
    [[gnu::noinline]] bool readRest(const char *start, QByteArrayView &result,
                                    std::string &buffer) {
        while (true) {
            if (p >= end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                result = QByteArrayView(start, p - start);
                ++p;
                return true;
            }
            if (c == '\\')
                return decodeRest(start, result, buffer);
            if (c < 0x80)
                return false; // a raw control character
            const int n = utf8CharAt(p, end - p);
            if (!n)
                return false;
            p += n;
            p = stop(p);
        }
    }

    // Makes room for `need` bytes of decoded text.
    static char *room(std::string &buffer, qsizetype need) {
        if (static_cast<qsizetype>(buffer.size()) < need)
            buffer.resize(static_cast<size_t>(
                std::max<qsizetype>(need, 2 * static_cast<qsizetype>(buffer.size()))));
        return buffer.data();
    }

    // From the first escape on, the text is decoded into `buffer`: plain runs are copied
    // sixteen bytes at a time, each block whole, the output moving on only to the first byte
    // that needs attention.
    bool decodeRest(const char *start, QByteArrayView &result, std::string &buffer) {
        qsizetype used = p - start;
        std::memcpy(room(buffer, used + 64), start, static_cast<size_t>(used));
        while (true) {
            if (p >= end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            char *out = room(buffer, used + 64);
            if (c == '"') {
                ++p;
                result = QByteArrayView(out, used);
                return true;
            }
            if (c == '\\') {
                const int n = decodeEscape(out + used);
                if (n < 0)
                    return false;
                used += n;
            } else if (c >= 0x80) {
                const int n = utf8CharAt(p, end - p);
                if (!n)
                    return false;
                std::memcpy(out + used, p, static_cast<size_t>(n));
                used += n;
                p += n;
            } else {
                return false; // a raw control character
            }
            // The plain run up to the next byte that needs attention.
            while (true) {
                out = room(buffer, used + 64);
#ifdef ZELTO_HAVE_SSE2
                if (end - p >= 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + used), v);
                    const unsigned mask =
                        checkUtf8 ? scan::stringStopMask<true>(v) : scan::stringStopMask<false>(v);
                    if (mask) {
                        const int k = std::countr_zero(mask);
                        p += k;
                        used += k;
                        break;
                    }
                    p += 16;
                    used += 16;
                    continue;
                }
#endif
                const char *runEnd = stop(p);
                out = room(buffer, used + (runEnd - p) + 64);
                std::memcpy(out + used, p, static_cast<size_t>(runEnd - p));
                used += runEnd - p;
                p = runEnd;
                break;
            }
        }
    }

    // Decodes the escape at the backslash at `p` into `out` (at most four bytes); gives the
    // bytes written, or -1 for a bad escape.
    int decodeEscape(char *out) {
        if (++p >= end)
            return -1;
        const char e = *p++;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            *out = e;
            return 1;
        case 'b':
            *out = '\b';
            return 1;
        case 'f':
            *out = '\f';
            return 1;
        case 'n':
            *out = '\n';
            return 1;
        case 'r':
            *out = '\r';
            return 1;
        case 't':
            *out = '\t';
            return 1;
        case 'u': {
            char32_t cp = 0;
            if (!hex4(cp))
                return -1;
            if (cp >= 0xd800 && cp < 0xdc00) {
                char32_t low = 0;
                const char *save = p;
                if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    p += 2;
                    if (hex4(low) && low >= 0xdc00 && low < 0xe000) {
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                    } else {
                        p = save;
                        cp = 0xfffd;
                    }
                } else {
                    cp = 0xfffd;
                }
            } else if (cp >= 0xdc00 && cp < 0xe000) {
                cp = 0xfffd;
            }
            return putUtf8(out, cp);
        }
        default:
            return -1;
        }
    }

    bool hex4(char32_t &cp) {
        if (end - p < 4)
            return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(p[i]);
            if (h < 0)
                return false;
            cp = (cp << 4) | static_cast<char32_t>(h);
        }
        p += 4;
        return true;
    }

    bool digits() {
        const char *s = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > s;
    }

    bool readNumber(QByteArrayView &literal) {
        const char *s = p;
        if (p < end && *p == '-')
            ++p;
        if (p >= end)
            return false;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            digits();
        } else {
            return false;
        }
        if (p < end && *p == '.') {
            ++p;
            if (!digits())
                return false;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (!digits())
                return false;
        }
        literal = QByteArrayView(s, p - s);
        return true;
    }

    bool literal(const char *word, int n) {
        if (end - p < n || std::memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    // Copies one value as compact JSON into `out` (strings keep their escapes), or only
    // validates it when `out` is null.
    bool copyValue(QByteArray *out, int depth = 0) {
        if (depth > 512)
            return false;
        ws();
        if (p >= end)
            return false;
        const char c = *p;
        if (c == '"') {
            const char *s = p++;
            while (true) {
                p = stop(p);
                if (p >= end || *p == '"')
                    break;
                if (static_cast<unsigned char>(*p) >= 0x80) {
                    const int n = utf8CharAt(p, end - p);
                    if (!n)
                        return false;
                    p += n;
                    continue;
                }
                if (static_cast<unsigned char>(*p) < 0x20)
                    return false;
                if (*p == '\\') {
                    if (++p >= end)
                        return false;
                    if (*p == 'u') {
                        char32_t cp;
                        ++p;
                        if (!hex4(cp))
                            return false;
                        continue;
                    }
                    if (!std::strchr("\"\\/bfnrt", *p) || *p == 0)
                        return false;
                }
                ++p;
            }
            if (p >= end)
                return false;
            ++p;
            if (out)
                out->append(s, p - s);
            return true;
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p;
            if (out)
                out->append(c);
            ws();
            if (p < end && *p == close) {
                ++p;
                if (out)
                    out->append(close);
                return true;
            }
            while (true) {
                if (c == '{') {
                    ws();
                    if (p >= end || *p != '"')
                        return false;
                    if (!copyValue(out, depth + 1))
                        return false;
                    ws();
                    if (p >= end || *p != ':')
                        return false;
                    ++p;
                    if (out)
                        out->append(':');
                }
                if (!copyValue(out, depth + 1))
                    return false;
                ws();
                if (p >= end)
                    return false;
                if (*p == ',') {
                    ++p;
                    if (out)
                        out->append(',');
                    continue;
                }
                if (*p == close) {
                    ++p;
                    if (out)
                        out->append(close);
                    return true;
                }
                return false;
            }
        }
        if (c == 't' || c == 'f' || c == 'n') {
            const char *s = p;
            if (!(literal("true", 4) || literal("false", 5) || literal("null", 4)))
                return false;
            if (out)
                out->append(s, p - s);
            return true;
        }
        QByteArrayView number;
        if (!readNumber(number))
            return false;
        if (out)
            out->append(number.data(), number.size());
        return true;
    }

    // The key's id: in the whole mode every name gets one, or kNamed when the record keeps the
    // name itself; in the slim mode names outside the known table stay -1 (they are dropped).
    static constexpr int kNamed = -2;
    int resolveKey(KeyShape &shape, int place, QByteArrayView name, ParseMode mode) const {
        KeyShape::Place *guess = place < KeyShape::kPlaces ? &shape.places[place] : nullptr;
        if (guess && guess->known && qsizetype(guess->name.size()) == name.size() &&
            equalBytes(guess->name.data(), name.data(), name.size()))
            return guess->id;
        int id = keys.findKnown(name);
        if (id < 0 && mode == ParseMode::Whole) {
            const auto interned = Keys::id(name);
            id = interned ? int(*interned) : kNamed;
        }
        // Long names are looked up each time rather than kept for the life of the thread.
        if (guess && name.size() <= Keys::kLongestName) {
            guess->name.assign(name.data(), static_cast<size_t>(name.size()));
            guess->id = id;
            guess->known = true;
        } else if (guess) {
            guess->known = false;
        }
        return id;
    }

    bool object(RecordBuilder &builder, ParseMode mode) {
        ws();
        if (p >= end || *p != '{')
            return false;
        ++p;
        ws();
        if (p < end && *p == '}') {
            ++p;
            return true;
        }
        QByteArray nested;
        KeyShape &shape = mode == ParseMode::Whole ? wholeShape : slimShape;
        for (int place = 0;; ++place) {
            ws();
            if (p >= end || *p != '"')
                return false;
            ++p;
            int keyId;
            QByteArrayView keyName;
            KeyShape::Place *guess = place < KeyShape::kPlaces ? &shape.places[place] : nullptr;
            const qsizetype memberLength = guess ? qsizetype(guess->member.size()) : 0;
            if (memberLength && end - p >= memberLength &&
                equalBytes(p, guess->member.data(), memberLength)) {
                p += memberLength;
                keyId = guess->id;
                if (keyId == kNamed) [[unlikely]]
                    keyName = QByteArrayView(guess->name.data(), qsizetype(guess->name.size()));
            } else {
                const char *keyStart = p;
                if (!readString(keyName, keyScratch))
                    return false;
                keyId = resolveKey(shape, place, keyName, mode);
                if (guess) {
                    guess->member.clear();
                    // Only plain ASCII names, which are the same text whether or not a
                    // parse checks UTF-8.
                    if (keyName.data() == keyStart && keyName.size() <= Keys::kLongestName &&
                        std::all_of(keyName.begin(), keyName.end(), [](char ch) {
                            return static_cast<unsigned char>(ch) < 0x80;
                        })) {
                        guess->member.assign(keyStart, static_cast<size_t>(keyName.size()));
                        guess->member += "\":";
                    }
                }
                ws();
                if (p >= end || *p != ':')
                    return false;
                ++p;
            }
            const bool keep = mode == ParseMode::Whole || (keyId >= 0 && keyId < key::slimCount);
            ws();
            if (p >= end)
                return false;
            const char c = *p;
            const auto id = static_cast<quint16>(keyId);
            auto put = [&](ValueType type, QByteArrayView bytes) ZELTO_HOT_INLINE {
                if (keyId == kNamed) [[unlikely]]
                    builder.addNamed(keyName, type, bytes);
                else
                    builder.add(id, type, bytes);
            };
            if (c == '"') {
                ++p;
                QByteArrayView text;
                if (!readString(text, scratch))
                    return false;
                if (keep) {
                    if (mode == ParseMode::Slim && id == key::plot && text.size() > kPlotLimit)
                        addPlot(builder, text);
                    else
                        put(ValueType::String, text);
                }
            } else if (c == '{' || c == '[') {
                if (keep && mode == ParseMode::Whole) {
                    nested.clear();
                    if (!copyValue(&nested))
                        return false;
                    put(ValueType::Json, nested);
                } else {
                    if (!copyValue(nullptr))
                        return false;
                    // A later member of the same name replaces an earlier one, also when
                    // the later value is one the slim mode drops.
                    if (keep)
                        builder.remove(id);
                }
            } else if (c == 't' || c == 'f') {
                const bool truth = c == 't';
                if (!(truth ? literal("true", 4) : literal("false", 5)))
                    return false;
                if (keep) {
                    if (mode == ParseMode::Slim)
                        put(ValueType::String, truth ? "1" : "0");
                    else
                        put(truth ? ValueType::True : ValueType::False, {});
                }
            } else if (c == 'n') {
                if (!literal("null", 4))
                    return false;
                if (keep && mode == ParseMode::Whole)
                    put(ValueType::Null, {});
                else if (keep)
                    builder.remove(id);
            } else {
                QByteArrayView number;
                if (!readNumber(number))
                    return false;
                if (keep)
                    put(ValueType::Number, number);
            }
            ws();
            if (p >= end)
                return false;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p == '}') {
                ++p;
                return true;
            }
            return false;
        }
    }

    // Cuts after the 300th character, never inside one, and marks the cut.
    static void addPlot(RecordBuilder &builder, QByteArrayView text) {
        qsizetype chars = 0;
        qsizetype i = 0;
        for (; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
                if (chars == kPlotLimit)
                    break;
                ++chars;
            }
        }
        if (i >= text.size()) {
            builder.add(key::plot, ValueType::String, text);
            return;
        }
        QByteArray cut(text.data(), i);
        cut.append(kEllipsis);
        builder.add(key::plot, ValueType::String, cut);
    }
};

QByteArray numberText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
        return QByteArray::number(static_cast<qint64>(d));
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// A Qt JSON value as a stored value: its type and bytes.
std::pair<ValueType, QByteArray> storedValue(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return {ValueType::String, v.toString().toUtf8()};
    case QJsonValue::Double:
        return {ValueType::Number, numberText(v.toDouble())};
    case QJsonValue::Bool:
        return {v.toBool() ? ValueType::True : ValueType::False, {}};
    case QJsonValue::Object:
        return {ValueType::Json, QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)};
    case QJsonValue::Array:
        return {ValueType::Json, QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)};
    default:
        return {ValueType::Null, {}};
    }
}

// The field's name as stored or interned.
QByteArray nameOf(const Field &f) {
    return f.key == kNamedKey ? f.name.toByteArray() : Keys::utf8(f.key);
}

// Copies one field of another record into `b`.
void copyField(RecordBuilder &b, const Field &f, const RecordValue &v) {
    if (f.key == kNamedKey)
        b.addNamed(f.name, v.type, v.bytes);
    else
        b.add(f.key, v.type, v.bytes);
}

inline bool isContinuation(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

// Validates `bytes`; a sequence cut by the end is left for the caller: its start is returned
// in `incomplete` (or -1 when the text ends cleanly).
bool validateUtf8(QByteArrayView bytes, qsizetype &incomplete) {
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    incomplete = -1;
    while (i < n) {
        // Plain ASCII dominates playlists and panel answers: check sixteen bytes at once.
#ifdef ZELTO_HAVE_SSE2
        while (n - i >= 16) {
            const auto high = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i))));
            if (high) {
                i += std::countr_zero(high);
                break;
            }
            i += 16;
        }
#endif
        while (i < n && s[i] < 0x80)
            ++i;
        if (i >= n)
            break;
        // One character of two to four bytes.
        const qsizetype left = n - i;
        const Utf8Lead lead = utf8Lead(s[i]);
        if (lead.length == 0)
            return false;
        if (left < lead.length) {
            // The bytes present must be able to begin the character.
            if (left >= 2 && (s[i + 1] < lead.low || s[i + 1] > lead.high))
                return false;
            for (qsizetype j = i + 2; j < n; ++j)
                if (!isContinuation(s[j]))
                    return false;
            incomplete = i;
            return true;
        }
        const int length = utf8CharAt(reinterpret_cast<const char *>(s + i), left);
        if (!length)
            return false;
        i += length;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------

QString utf8Text(QByteArrayView utf8) {
    // The plain conversion drops a byte-order mark at the start.
    if (utf8.size() >= 3 && utf8[0] == '\xef' && utf8[1] == '\xbb' && utf8[2] == '\xbf')
        [[unlikely]] {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(utf8);
    }
    return QString::fromUtf8(utf8);
}

std::optional<quint16> Keys::id(QByteArrayView utf8) {
    KeyTable &t = keyTable();
    const int known = t.findKnown(utf8);
    if (known >= 0)
        return static_cast<quint16>(known);
    if (utf8.size() > kLongestName)
        return std::nullopt;
    std::lock_guard guard(t.lock);
    const QByteArray name = utf8.toByteArray();
    auto it = t.ids.constFind(name);
    if (it != t.ids.constEnd())
        return *it;
    // The table lives as long as the program, so it takes no more names once full.
    if (qsizetype(t.names.size()) >= kCapacity)
        return std::nullopt;
    const auto id = static_cast<quint16>(t.names.size());
    t.names.push_back(name);
    t.ids.insert(name, id);
    return id;
}

std::optional<quint16> Keys::id(QStringView name) {
    return id(QByteArrayView(name.toUtf8()));
}

qsizetype Keys::count() {
    KeyTable &t = keyTable();
    std::lock_guard guard(t.lock);
    return qsizetype(t.names.size());
}

std::optional<quint16> Keys::find(QByteArrayView utf8) {
    KeyTable &t = keyTable();
    const int known = t.findKnown(utf8);
    if (known >= 0)
        return static_cast<quint16>(known);
    if (utf8.size() > kLongestName)
        return std::nullopt;
    std::lock_guard guard(t.lock);
    auto it = t.ids.constFind(utf8.toByteArray());
    if (it == t.ids.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint16> Keys::find(QStringView name) {
    return find(QByteArrayView(name.toUtf8()));
}

QByteArray Keys::utf8(quint16 id) {
    if (id < key::known_count)
        return QByteArray::fromRawData(kKnownKeys[id], kKnownLengths[id]);
    KeyTable &t = keyTable();
    std::lock_guard guard(t.lock);
    return id < t.names.size() ? t.names[id] : QByteArray();
}

namespace {
std::atomic<qsizetype> g_lineBytes{ReadLimits().lineBytes};
std::atomic<qsizetype> g_objectBytes{ReadLimits().objectBytes};
std::atomic<qsizetype> g_entries{ReadLimits().entries};
} // namespace

ReadLimits ReadLimits::current() {
    ReadLimits limits;
    limits.lineBytes = g_lineBytes.load(std::memory_order_relaxed);
    limits.objectBytes = g_objectBytes.load(std::memory_order_relaxed);
    limits.entries = g_entries.load(std::memory_order_relaxed);
    return limits;
}

void ReadLimits::set(const ReadLimits &limits) {
    g_lineBytes.store(limits.lineBytes, std::memory_order_relaxed);
    g_objectBytes.store(limits.objectBytes, std::memory_order_relaxed);
    g_entries.store(limits.entries, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------

QString RecordValue::text() const {
    switch (type) {
    case ValueType::String:
        return utf8Text(bytes);
    case ValueType::Number:
    case ValueType::Json:
        return QString::fromLatin1(bytes);
    case ValueType::True:
        return QStringLiteral("true");
    case ValueType::False:
        return QStringLiteral("false");
    case ValueType::Null:
        break;
    }
    return QStringLiteral("null");
}

QJsonValue RecordValue::toJson() const {
    switch (type) {
    case ValueType::String:
        return utf8Text(bytes);
    case ValueType::Number: {
        bool integral = true;
        for (char c : bytes)
            if (c == '.' || c == 'e' || c == 'E')
                integral = false;
        if (integral) {
            bool ok = false;
            const qint64 n = QByteArray(bytes.data(), bytes.size()).toLongLong(&ok);
            if (ok)
                return n;
        }
        return QByteArray(bytes.data(), bytes.size()).toDouble();
    }
    case ValueType::True:
        return true;
    case ValueType::False:
        return false;
    case ValueType::Json: {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray());
        if (doc.isArray())
            return doc.array();
        return doc.object();
    }
    case ValueType::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// ---------------------------------------------------------------------------------------

int Record::size() const {
    int n = 0;
    forEachField(m_data, [&](const Field &) {
        ++n;
        return true;
    });
    return n;
}

QStringList Record::keys() const {
    QStringList out;
    forEachField(m_data, [&](const Field &f) {
        out.append(f.key == kNamedKey ? utf8Text(f.name) : Keys::name(f.key));
        return true;
    });
    return out;
}

std::optional<RecordValue> Record::find(quint16 keyId) const {
    std::optional<RecordValue> out;
    if (keyId == kNamedKey)
        return out;
    forEachField(m_data, [&](const Field &f) {
        if (f.key != keyId)
            return true;
        out = resolve(m_data, f);
        return false;
    });
    return out;
}

std::optional<RecordValue> Record::findName(QByteArrayView utf8) const {
    if (const auto id = Keys::find(utf8))
        return find(*id);
    std::optional<RecordValue> out;
    forEachField(m_data, [&](const Field &f) {
        if (f.key != kNamedKey || f.name != utf8)
            return true;
        out = resolve(m_data, f);
        return false;
    });
    return out;
}

std::optional<RecordValue> Record::find(QStringView key) const {
    return findName(key.toUtf8());
}

QString Record::text(QStringView key, const QString &fallback) const {
    const auto v = find(key);
    return v ? v->text() : fallback;
}

QString Record::text(quint16 keyId, const QString &fallback) const {
    const auto v = find(keyId);
    return v ? v->text() : fallback;
}

bool Record::textEquals(quint16 keyId, QByteArrayView utf8) const {
    const auto v = find(keyId);
    if (!v)
        return false;
    if (v->type == ValueType::String || v->type == ValueType::Number || v->type == ValueType::Json)
        return v->bytes == utf8;
    return v->text().toUtf8() == utf8;
}

qint64 Record::toInt(QStringView key, qint64 fallback) const {
    const auto v = find(key);
    if (!v)
        return fallback;
    bool ok = false;
    const qint64 n = v->text().trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

QJsonValue Record::value(QStringView key) const {
    const auto v = find(key);
    return v ? v->toJson() : QJsonValue(QJsonValue::Undefined);
}

void Record::rewrite(QByteArrayView name, std::optional<quint16> keyId,
                     std::optional<std::pair<ValueType, QByteArrayView>> value) {
    RecordBuilder b;
    bool replaced = false;
    forEachField(m_data, [&](const Field &f) {
        const bool same = keyId ? f.key == *keyId : f.key == kNamedKey && f.name == name;
        if (!same) {
            copyField(b, f, resolve(m_data, f));
        } else if (value && !replaced) {
            copyField(b, Field{f.key, 0, nullptr, {}, name}, {value->first, value->second});
            replaced = true;
        }
        return true;
    });
    if (value && !replaced) {
        if (keyId)
            b.add(*keyId, value->first, value->second);
        else
            b.addNamed(name, value->first, value->second);
    }
    *this = b.take();
}

void Record::setRaw(quint16 keyId, ValueType type, QByteArrayView bytes) {
    rewrite({}, keyId, std::pair{type, bytes});
}

void Record::set(QStringView key, const QString &text) {
    const QByteArray name = key.toUtf8();
    rewrite(name, Keys::id(name), std::pair{ValueType::String, QByteArrayView(text.toUtf8())});
}

void Record::setNumber(QStringView key, qint64 number) {
    const QByteArray name = key.toUtf8();
    const QByteArray digits = QByteArray::number(number);
    rewrite(name, Keys::id(name), std::pair{ValueType::Number, QByteArrayView(digits)});
}

void Record::setValue(QStringView key, const QJsonValue &value) {
    const QByteArray name = key.toUtf8();
    const auto [type, bytes] = storedValue(value);
    rewrite(name, Keys::id(name), std::pair{type, QByteArrayView(bytes)});
}

void Record::remove(QStringView key) {
    const QByteArray name = key.toUtf8();
    rewrite(name, Keys::find(name), std::nullopt);
}

namespace {

// The escape of each byte that a JSON string cannot hold as it is: the two-character forms
// where JSON has them, "\u00XX" for the other control characters.
int escapeByte(unsigned char c, char *out) {
    static const char hex[] = "0123456789abcdef";
    char short_ = 0;
    switch (c) {
    case '"':
        short_ = '"';
        break;
    case '\\':
        short_ = '\\';
        break;
    case '\b':
        short_ = 'b';
        break;
    case '\f':
        short_ = 'f';
        break;
    case '\n':
        short_ = 'n';
        break;
    case '\r':
        short_ = 'r';
        break;
    case '\t':
        short_ = 't';
        break;
    default:
        break;
    }
    out[0] = '\\';
    if (short_) {
        out[1] = short_;
        return 2;
    }
    out[1] = 'u';
    out[2] = '0';
    out[3] = '0';
    out[4] = hex[c >> 4];
    out[5] = hex[c & 15];
    return 6;
}

// Writes `utf8` as a JSON string at `out`, which has room for the worst case of six bytes a
// byte plus the quotes; gives the end of what it wrote.
char *writeJsonString(char *out, QByteArrayView utf8) {
    *out++ = '"';
    const char *s = utf8.data();
    const char *end = s + utf8.size();
    while (true) {
        // Plain runs go sixteen bytes at a time, each block copied whole and the output moved
        // on only to the first byte that needs an escape; the room for the worst case is
        // always more than a block while a block is left to read.
#ifdef ZELTO_HAVE_SSE2
        unsigned mask = 0;
        while (end - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
            mask = scan::stringStopMask<false>(v);
            if (mask)
                break;
            s += 16;
            out += 16;
        }
        if (mask) {
            const int k = std::countr_zero(mask);
            s += k;
            out += k;
        } else
#endif
        {
            while (s < end && !scan::endsStringRun<false>(static_cast<unsigned char>(*s)))
                *out++ = *s++;
            if (s >= end)
                break;
        }
        out += escapeByte(static_cast<unsigned char>(*s++), out);
    }
    *out++ = '"';
    return out;
}

// Each key's name as it starts a member ("name":), made once per thread: the names of key
// ids never change.
QByteArrayView memberStart(quint16 keyId) {
    ZELTO_FAST_TLS thread_local std::vector<std::string> starts;
    if (keyId >= starts.size())
        starts.resize(keyId + 1);
    std::string &start = starts[keyId];
    if (start.empty()) {
        const QByteArray name = Keys::utf8(keyId);
        start.resize(static_cast<size_t>(name.size()) * 6 + 3);
        char *end = writeJsonString(start.data(), name);
        *end++ = ':';
        start.resize(static_cast<size_t>(end - start.data()));
    }
    return QByteArrayView(start.data(), static_cast<qsizetype>(start.size()));
}

} // namespace

void Record::appendJson(QByteArray &out) const {
    // Room for the worst case first, so that the fields are written without further checks.
    qsizetype room = 2;
    forEachField(m_data, [&](const Field &f) {
        const RecordValue v = resolve(m_data, f);
        const qsizetype start =
            f.key == kNamedKey ? 6 * f.name.size() + 3 : memberStart(f.key).size();
        room += start + 1 + 6 * v.bytes.size() + 2 + 5;
        return true;
    });
    const qsizetype at = out.size();
    out.resize(at + room);
    char *begin = out.data() + at;
    char *p = begin;
    *p++ = '{';
    bool first = true;
    forEachField(m_data, [&](const Field &f) {
        if (!first)
            *p++ = ',';
        first = false;
        if (f.key == kNamedKey) [[unlikely]] {
            p = writeJsonString(p, f.name);
            *p++ = ':';
        } else {
            const QByteArrayView start = memberStart(f.key);
            record_detail::copyBytes(p, start.data(), start.size());
            p += start.size();
        }
        const RecordValue v = resolve(m_data, f);
        switch (v.type) {
        case ValueType::String:
            p = writeJsonString(p, v.bytes);
            break;
        case ValueType::Number:
        case ValueType::Json:
            record_detail::copyBytes(p, v.bytes.data(), v.bytes.size());
            p += v.bytes.size();
            break;
        case ValueType::True:
            std::memcpy(p, "true", 4);
            p += 4;
            break;
        case ValueType::False:
            std::memcpy(p, "false", 5);
            p += 5;
            break;
        case ValueType::Null:
            std::memcpy(p, "null", 4);
            p += 4;
            break;
        }
        return true;
    });
    *p++ = '}';
    out.truncate(at + (p - begin));
}

QByteArray Record::toJson() const {
    QByteArray out;
    appendJson(out);
    return out;
}

QJsonObject Record::toJsonObject() const {
    QJsonObject out;
    forEachField(m_data, [&](const Field &f) {
        out.insert(utf8Text(nameOf(f)), resolve(m_data, f).toJson());
        return true;
    });
    return out;
}

QVariantMap Record::toVariantMap() const {
    return toJsonObject().toVariantMap();
}

Record Record::fromJsonObject(const QJsonObject &object) {
    RecordBuilder b;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto [type, bytes] = storedValue(it.value());
        b.addNamed(it.key().toUtf8(), type, bytes);
    }
    return b.take();
}

std::optional<Record> Record::fromJson(QByteArrayView json) {
    // Outside strings only ASCII can parse, and the strings are checked as they are read.
    return parseJsonObject(json, ParseMode::Whole, true);
}

// ---------------------------------------------------------------------------------------

bool RecordBuilder::has(quint16 keyId) const {
    if (keyId < 64)
        return ((m_lowIndexed ? m_lowLive : m_seen) >> keyId) & 1;
    return keyId < m_high.size() && m_high[keyId].stamp == m_stamp;
}

namespace {
constexpr qsizetype kPackBlock = 1024 * 1024 - 64;
constexpr int kPrepay = 4096;
} // namespace

RecordBuilder::~RecordBuilder() {
    retireBlock();
}

void RecordBuilder::retireBlock() {
    if (m_block.isNull())
        return;
    if (m_prepaid > 0)
        m_block.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(m_prepaid);
    m_prepaid = 0;
    m_block = QByteArray();
}

void RecordBuilder::grow(qsizetype extra) {
    if (m_packing) {
        // A new block, with the record so far moved to its start; one byte is kept free after
        // every record for its terminating zero.
        QByteArray block(std::max<qsizetype>(kPackBlock, m_size + extra + 1), Qt::Uninitialized);
        char *base = block.data();
        if (m_size)
            std::memcpy(base, m_data, static_cast<size_t>(m_size));
        retireBlock();
        m_block = std::move(block);
        m_data = base;
        m_capacity = m_block.size() - 1;
        return;
    }
    const qsizetype capacity = std::max<qsizetype>({256, m_capacity * 2, m_size + extra});
    auto bigger = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity));
    if (m_size)
        std::memcpy(bigger.get(), m_data, static_cast<size_t>(m_size));
    m_buffer = std::move(bigger);
    m_data = m_buffer.get();
    m_capacity = capacity;
}

Q_NEVER_INLINE void RecordBuilder::addChecked(quint16 keyId, ValueType type, QByteArrayView bytes) {
    const auto at = static_cast<quint32>(m_size);
    if (keyId < 64) {
        // Only a repeat of an id the record has leads here while the ids are not indexed.
        indexLowIds();
        if ((m_lowLive >> keyId) & 1)
            markDead(m_lowAt[keyId]);
        m_lowLive |= quint64(1) << keyId;
        m_lowAt[keyId] = at;
    } else {
        if (keyId >= m_high.size())
            m_high.resize(std::max<size_t>(size_t(keyId) + 1, 2 * m_high.size()), Slot{0, 0});
        m_tracked = true;
        Slot &slot = m_high[keyId];
        if (slot.stamp == m_stamp)
            markDead(slot.at);
        slot = {m_stamp, at};
    }
    if (type == ValueType::String && bytes.size() >= record_detail::kShareFrom)
        addLong(keyId, bytes);
    else
        append(keyId, type, bytes);
}

Q_NEVER_INLINE void RecordBuilder::indexLowIds() {
    if (m_lowIndexed)
        return;
    // A replaced field comes before the one that replaced it, so the last of each id is live.
    forEachField(this->bytes(), [&](const Field &f) {
        if (f.key < 64)
            m_lowAt[f.key] = static_cast<quint32>(f.start - m_data);
        return true;
    });
    m_lowLive = m_seen;
    m_seen = ~quint64(0);
    m_lowIndexed = true;
    m_tracked = true;
}

void RecordBuilder::clearTracked() {
    m_lowIndexed = false;
    if (!m_high.empty() && ++m_stamp == 0) {
        std::fill(m_high.begin(), m_high.end(), Slot{0, 0});
        m_stamp = 1;
    }
    m_named.clear();
    m_longIndex.clear();
    m_dead.clear();
    m_tracked = false;
}

void RecordBuilder::compact() {
    std::sort(m_dead.begin(), m_dead.end());
    // Built afresh from the fields that stay, the record is what it would have been had the
    // replaced ones never come.
    RecordBuilder rest;
    size_t dead = 0;
    forEachField(this->bytes(), [&](const Field &f) {
        if (dead < m_dead.size() && m_dead[dead] == quint32(f.start - m_data)) {
            ++dead;
            return true;
        }
        copyField(rest, f, resolve(this->bytes(), f));
        return true;
    });
    m_size = 0;
    reserveMore(rest.m_size);
    // The rest may be empty, and then has no buffer at all.
    if (rest.m_size > 0)
        std::memcpy(m_data, rest.m_data, static_cast<size_t>(rest.m_size));
    m_size = rest.m_size;
    m_dead.clear();
}

// The rare paths stay out of the parser's loop, which the compiler would otherwise grow
// past the size where it still inlines the small steps of the hot path.
void RecordBuilder::remove(quint16 keyId) {
    if (keyId < 64 && !((m_seen >> keyId) & 1))
        return;
    removeField(keyId);
}

Q_NEVER_INLINE void RecordBuilder::markDead(quint32 at) {
    m_dead.push_back(at);
    m_tracked = true;
}

Q_NEVER_INLINE void RecordBuilder::removeField(quint16 keyId) {
    if (keyId < 64) {
        indexLowIds();
        if ((m_lowLive >> keyId) & 1)
            markDead(m_lowAt[keyId]);
        m_lowLive &= ~(quint64(1) << keyId);
    } else if (keyId < m_high.size() && m_high[keyId].stamp == m_stamp) {
        markDead(m_high[keyId].at);
        m_high[keyId].stamp = 0;
    }
}

Q_NEVER_INLINE void RecordBuilder::addNamed(QByteArrayView name, ValueType type,
                                            QByteArrayView bytes) {
    if (const auto id = Keys::id(name)) {
        add(*id, type, bytes);
        return;
    }
    m_tracked = true;
    const auto at = static_cast<quint32>(m_size);
    const auto [slot, added] = m_named.try_emplace(name.toByteArray(), at);
    if (!added) {
        markDead(slot->second);
        slot->second = at;
    }
    char nameHead[5];
    const int nameHeadLength =
        record_detail::putVarint(nameHead, static_cast<quint32>(name.size()));
    const qsizetype payload = nameHeadLength + name.size() + bytes.size();
    reserveMore(3 + 5 + payload);
    char *out = m_data + m_size;
    out[0] = static_cast<char>(kNamedKey & 0xff);
    out[1] = static_cast<char>(kNamedKey >> 8);
    out[2] = static_cast<char>(type);
    qsizetype n = 3 + record_detail::putVarint(out + 3, static_cast<quint32>(payload));
    std::memcpy(out + n, nameHead, static_cast<size_t>(nameHeadLength));
    n += nameHeadLength;
    record_detail::copyBytes(out + n, name.data(), name.size());
    n += name.size();
    record_detail::copyBytes(out + n, bytes.data(), bytes.size());
    m_size += n + bytes.size();
}

void RecordBuilder::addLong(quint16 keyId, QByteArrayView bytes) {
    const qsizetype length = bytes.size();
    const auto fieldStart = static_cast<quint32>(m_size);
    // A long string equal to an earlier one is stored as a reference back to that field.
    qsizetype target = -1;
    for (int i = 0; i < std::min(m_longCount, kLongSlots); ++i) {
        const LongString &l = m_long[i];
        if (l.length == length && std::memcmp(m_data + l.valueStart, bytes.data(), length) == 0) {
            target = l.fieldStart;
            break;
        }
    }
    const size_t hash = m_longCount >= kLongSlots ? qHash(bytes, QHashSeed::globalSeed()) : 0;
    if (target < 0 && m_longCount > kLongSlots) {
        const auto [from, to] = m_longIndex.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            const LongString &l = it->second;
            if (l.length == length &&
                std::memcmp(m_data + l.valueStart, bytes.data(), length) == 0) {
                target = l.fieldStart;
                break;
            }
        }
    }
    if (target >= 0) {
        reserveMore(3 + 5 + 5);
        char *out = m_data + m_size;
        out[0] = static_cast<char>(keyId & 0xff);
        out[1] = static_cast<char>(keyId >> 8);
        out[2] = static_cast<char>(kRefType);
        char back[5];
        const int backLength =
            record_detail::putVarint(back, static_cast<quint32>(fieldStart - target));
        int n = 3 + record_detail::putVarint(out + 3, static_cast<quint32>(backLength));
        std::memcpy(out + n, back, static_cast<size_t>(backLength));
        m_size += n + backLength;
        return;
    }
    const qsizetype head = append(keyId, ValueType::String, bytes);
    const LongString stored{fieldStart, static_cast<quint32>(fieldStart + head),
                            static_cast<quint32>(length)};
    if (m_longCount < kLongSlots) {
        m_long[m_longCount] = stored;
    } else {
        m_longIndex.emplace(hash, stored);
        m_tracked = true;
    }
    // One past the table's size marks that it no longer holds every long string.
    m_longCount = qMin(m_longCount + 1, kLongSlots + 1);
}

void RecordBuilder::addNumber(quint16 keyId, qint64 number) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    add(keyId, ValueType::Number, QByteArrayView(digits, written.ptr - digits));
}

namespace {

// Records are packed into large shared blocks, one block at a time per thread: a record
// costs no allocation of its own, sits next to the records built before it, and a list of
// hundreds of thousands touches a few hundred fresh blocks rather than as many small chunks.
// Each record holds a reference to its block, which is freed with the last of them.
class RecordArena {
public:
    RecordArena() = default;
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;
    ~RecordArena() { retire(); }

    QByteArray store(const char *bytes, qsizetype size) {
        // One byte more for a terminating zero, as every QByteArray's data has.
        const qsizetype need = size + 1;
        if (need > kLargest)
            return QByteArray(bytes, size);
        if (m_block.isNull() || m_capacity - m_used < need) {
            retire();
            m_block = QByteArray(kBlockSize, Qt::Uninitialized);
            // Written through this pointer from now on: the bytes past `m_used` belong to no
            // record yet, so filling them never changes what a record sees.
            m_base = m_block.data();
            m_capacity = m_block.size();
            m_used = 0;
        }
        char *at = m_base + m_used;
        // An empty record has no bytes to copy, and may have no buffer either.
        if (size > 0)
            std::memcpy(at, bytes, static_cast<size_t>(size));
        at[size] = '\0';
        m_used += need;
        QByteArray::DataPointer &block = m_block.data_ptr();
        QArrayData *header = block.d_ptr();
        // The block's references are taken many at a time: one atomic addition stands for
        // the next few thousand records instead of one each.
        if (m_prepaid == 0) {
            header->ref_.fetchAndAddRelaxed(kPrepay);
            m_prepaid = kPrepay;
        }
        --m_prepaid;
        return QByteArray(QByteArray::DataPointer(block.d_ptr(), at, size));
    }

private:
    // Gives back the references taken ahead and no longer needed, and lets go of the block;
    // the records in it keep it alive.
    void retire() {
        if (m_block.isNull())
            return;
        if (m_prepaid > 0)
            m_block.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(m_prepaid);
        m_prepaid = 0;
        m_block = QByteArray();
    }

    static constexpr qsizetype kBlockSize = 1024 * 1024 - 64;
    // A larger record gets a block of its own, so that one never wastes most of a block.
    static constexpr qsizetype kLargest = 16 * 1024;
    static constexpr int kPrepay = 4096;
    QByteArray m_block;
    char *m_base = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_used = 0;
    int m_prepaid = 0;
};

RecordArena &recordArena() {
    ZELTO_FAST_TLS thread_local RecordArena arena;
    return arena;
}

} // namespace

Record RecordBuilder::take() {
    if (m_tracked && !m_dead.empty()) [[unlikely]]
        compact();
    Record r;
    if (m_packing) {
        reserveMore(0);
        if (!m_data)
            grow(0);
        // The record stays where it was built; the next one starts after its terminating zero.
        m_data[m_size] = '\0';
        QByteArray::DataPointer &block = m_block.data_ptr();
        if (m_prepaid == 0) {
            block.d_ptr()->ref_.fetchAndAddRelaxed(kPrepay);
            m_prepaid = kPrepay;
        }
        --m_prepaid;
        r.m_data = QByteArray(QByteArray::DataPointer(block.d_ptr(), m_data, m_size));
        m_data += m_size + 1;
        m_capacity -= m_size + 1;
        // A block made for one unusually large record is not kept for the records after it.
        if (m_block.size() > kPackBlock) {
            retireBlock();
            m_data = nullptr;
            m_capacity = 0;
        }
        clear();
        return r;
    }
    r.m_data = recordArena().store(m_data, m_size);
    // A reused builder keeps its buffer, unless one unusually large record grew it.
    if (m_capacity > 64 * 1024) {
        m_buffer.reset();
        m_data = nullptr;
        m_capacity = 0;
    }
    clear();
    return r;
}

// ---------------------------------------------------------------------------------------

std::optional<Record> parseJsonObject(QByteArrayView json, ParseMode mode, bool checkUtf8) {
    ParseBuffers &buffers = parseBuffers();
    const KeepBuffersSmall keepSmall{buffers};
    Parser parser(json, buffers);
    parser.checkUtf8 = checkUtf8;
    RecordBuilder &builder = buffers.builder;
    builder.clear();
    if (!parser.object(builder, mode))
        return std::nullopt;
    parser.ws();
    if (parser.p != parser.end)
        return std::nullopt;
    return builder.take();
}

std::optional<Record> parseJsonObjectPrefix(QByteArrayView json, ParseMode mode,
                                            qsizetype &consumed) {
    ParseBuffers &buffers = parseBuffers();
    const KeepBuffersSmall keepSmall{buffers};
    Parser parser(json, buffers);
    RecordBuilder &builder = buffers.builder;
    builder.clear();
    if (!parser.object(builder, mode))
        return std::nullopt;
    consumed = parser.p - json.data();
    return builder.take();
}

std::optional<Record> parseJsonLine(QByteArrayView text, qsizetype &consumed) {
    ParseBuffers &buffers = parseBuffers();
    const KeepBuffersSmall keepSmall{buffers};
    Parser parser(text, buffers);
    parser.checkUtf8 = true;
    parser.oneLine = true;
    RecordBuilder &builder = buffers.builder;
    builder.clear();
    if (!parser.object(builder, ParseMode::Whole))
        return std::nullopt;
    parser.ws();
    if (parser.p < parser.end) {
        if (*parser.p != '\n')
            return std::nullopt;
        ++parser.p;
    }
    consumed = parser.p - text.data();
    return builder.take();
}

std::optional<std::pair<ValueType, QByteArray>> parseJsonValue(QByteArrayView json) {
    Parser parser(json);
    parser.ws();
    if (parser.p >= parser.end)
        return std::nullopt;
    const char c = *parser.p;
    QByteArray out;
    if (!parser.copyValue(&out))
        return std::nullopt;
    parser.ws();
    if (parser.p != parser.end)
        return std::nullopt;
    ValueType type = ValueType::Number;
    if (c == '"')
        type = ValueType::String;
    else if (c == '{' || c == '[')
        type = ValueType::Json;
    else if (c == 't')
        type = ValueType::True;
    else if (c == 'f')
        type = ValueType::False;
    else if (c == 'n')
        type = ValueType::Null;
    return std::pair{type, out};
}

QList<std::pair<ValueType, QByteArray>> jsonArrayElements(QByteArrayView compactArray) {
    QList<std::pair<ValueType, QByteArray>> out;
    Parser parser(compactArray);
    parser.ws();
    if (parser.p >= parser.end || *parser.p != '[')
        return out;
    ++parser.p;
    parser.ws();
    while (parser.p < parser.end && *parser.p != ']') {
        parser.ws();
        const char *s = parser.p;
        if (!parser.copyValue(nullptr))
            return out;
        const auto element = parseJsonValue(QByteArrayView(s, parser.p - s));
        if (element)
            out.append(*element);
        parser.ws();
        if (parser.p < parser.end && *parser.p == ',')
            ++parser.p;
    }
    return out;
}

bool isValidUtf8(QByteArrayView bytes) {
    qsizetype incomplete = -1;
    return validateUtf8(bytes, incomplete) && incomplete < 0;
}

bool Utf8Validator::feed(QByteArrayView piece) {
    qsizetype offset = 0;
    if (m_tailLength > 0) {
        // The tail holds the start of one character, whose first byte says how long it is.
        const auto lead = static_cast<unsigned char>(m_tail[0]);
        const int need = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        while (m_tailLength < need && offset < piece.size())
            m_tail[m_tailLength++] = piece[offset++];
        if (m_tailLength < need) {
            // Still cut off, but it must be able to begin the character: a fault is told in
            // the piece that brings it, however the text is split.
            qsizetype incomplete = -1;
            return validateUtf8(QByteArrayView(m_tail, m_tailLength), incomplete);
        }
        if (!isValidUtf8(QByteArrayView(m_tail, need)))
            return false;
        m_tailLength = 0;
    }
    const QByteArrayView rest = piece.sliced(offset);
    qsizetype incomplete = -1;
    if (!validateUtf8(rest, incomplete))
        return false;
    if (incomplete >= 0) {
        m_tailLength = static_cast<int>(rest.size() - incomplete);
        std::memcpy(m_tail, rest.data() + incomplete, m_tailLength);
    }
    return true;
}

void appendJsonString(QByteArray &out, QByteArrayView utf8) {
    const qsizetype at = out.size();
    out.resize(at + 6 * utf8.size() + 2);
    char *end = writeJsonString(out.data() + at, utf8);
    out.truncate(end - out.constData());
}

} // namespace zelto
