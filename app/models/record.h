#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define ZELTO_HAVE_SSE2 1
#endif

namespace zelto {

// Ids of the key names the sources use, fixed so that hot paths skip the name lookup. The
// first twenty are the fields kept from panel list entries.
namespace key {
enum : quint16 {
    name,
    title,
    num,
    stream_id,
    series_id,
    stream_icon,
    cover,
    category_id,
    category_name,
    rating,
    rating_5based,
    added,
    last_modified,
    container_extension,
    tv_archive,
    year,
    releaseDate,
    release_date,
    genre,
    plot,
    direct_url,
    zelto_type,
    zelto_series,
    zelto_season,
    zelto_episode,
    id,
    episode_num,
    description,
    start,
    start_timestamp,
    stop_timestamp,
    has_archive,
    known_count
};
constexpr quint16 slimCount = plot + 1;
} // namespace key

// The kind of a stored value, as it stood in the JSON it came from.
enum class ValueType : quint8 { String, Number, True, False, Null, Json };

// The text of UTF-8 bytes, keeping a byte-order mark they begin with: in a value or a key it
// is part of the text.
QString utf8Text(QByteArrayView utf8);

// Interned key names: records store a two-byte id instead of the name, so hundreds of
// thousands of records share one copy of each of the few names in use. The table is bounded,
// since names come from providers: a long name, or any name once the table is full, gets no
// id and is kept in each record that has it.
class Keys {
public:
    Keys() = delete;
    static constexpr qsizetype kCapacity = 4096;
    static constexpr qsizetype kLongestName = 128;

    // The name's id, interned at first use; none for a name that records keep themselves.
    static std::optional<quint16> id(QByteArrayView utf8);
    static std::optional<quint16> id(QStringView name);
    // Known only when some record has used the name already.
    static std::optional<quint16> find(QByteArrayView utf8);
    static std::optional<quint16> find(QStringView name);
    static QByteArray utf8(quint16 id);
    static QString name(quint16 id) { return utf8Text(utf8(id)); }
    // How many names have an id.
    static qsizetype count();
};

// Bounds on what one playlist, panel list or cache file may hold; the readers check them once
// per line or object, never per byte. Tests lower them.
struct ReadLimits {
    qsizetype lineBytes = qsizetype(1) << 20;    // one playlist line
    qsizetype objectBytes = qsizetype(16) << 20; // one list element or cache line
    qsizetype entries = 5'000'000;               // entries of one list

    static ReadLimits current();
    static void set(const ReadLimits &limits);
};

// One value inside a record: its type and its bytes (UTF-8 text of a string, the literal of a
// number, compact JSON of a nested object or array).
struct RecordValue {
    ValueType type = ValueType::Null;
    QByteArrayView bytes;

    // The text form used wherever values are shown or compared.
    QString text() const;
    QJsonValue toJson() const;
};

// A string-keyed record stored as one implicitly shared byte block: per field a key id, a
// type and the value bytes. Copies cost one reference count; fields keep their order, so the
// record round-trips through compact JSON unchanged.
class Record {
public:
    Record() = default;

    bool isEmpty() const { return m_data.isEmpty(); }
    int size() const;
    QStringList keys() const;
    bool contains(QStringView key) const { return find(key).has_value(); }

    std::optional<RecordValue> find(QStringView key) const;
    std::optional<RecordValue> find(quint16 keyId) const;
    std::optional<RecordValue> findName(QByteArrayView utf8) const;
    // The value's text form; `fallback` when the key is absent.
    QString text(QStringView key, const QString &fallback = QString()) const;
    QString text(quint16 keyId, const QString &fallback = QString()) const;
    // Compares the value's text form without building a QString.
    bool textEquals(quint16 keyId, QByteArrayView utf8) const;
    // The value as an integer when its text is one, else `fallback`.
    qint64 toInt(QStringView key, qint64 fallback = 0) const;
    QJsonValue value(QStringView key) const;

    void set(QStringView key, const QString &text);
    void setNumber(QStringView key, qint64 number);
    void setValue(QStringView key, const QJsonValue &value);
    void setRaw(quint16 keyId, ValueType type, QByteArrayView bytes);
    void remove(QStringView key);

    // Compact JSON with the fields in their order.
    QByteArray toJson() const;
    // Appends the same text to `out`.
    void appendJson(QByteArray &out) const;
    QJsonObject toJsonObject() const;
    QVariantMap toVariantMap() const;
    static Record fromJsonObject(const QJsonObject &object);
    // Parses one JSON object; none when the text is not exactly one valid object.
    static std::optional<Record> fromJson(QByteArrayView json);

    // The stored bytes, for measuring memory.
    qsizetype byteSize() const { return m_data.size(); }

    friend bool operator==(const Record &a, const Record &b) { return a.m_data == b.m_data; }

protected:
    friend class RecordBuilder;
    // Replaces the field of that name (or id) in place, or appends it; removes it without a
    // value.
    void rewrite(QByteArrayView name, std::optional<quint16> keyId,
                 std::optional<std::pair<ValueType, QByteArrayView>> value);
    QByteArray m_data;
};

namespace record_detail {

// Copies a few bytes with fixed-size moves the compiler inlines, never reading or writing
// outside either range; most values are short, where a call to memcpy costs more than the
// copy. Where the length is known at a call, GCC looks at the branches for other lengths too
// and warns of bounds they never reach.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// Copies `n` bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that may overlap.
template <typename Word> inline void copyEnds(char *to, const char *from, qsizetype n) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &last, sizeof(Word));
}

struct Bytes16 {
    char bytes[16];
};

inline void copyBytes(char *to, const char *from, qsizetype n) {
    if (n > 32) {
        std::memcpy(to, from, static_cast<size_t>(n));
    } else if (n >= 16) {
        copyEnds<Bytes16>(to, from, n);
    } else if (n >= 8) {
        copyEnds<quint64>(to, from, n);
    } else if (n >= 4) {
        copyEnds<quint32>(to, from, n);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline int putVarint(char *out, quint32 v) {
    int n = 0;
    while (v >= 0x80) {
        out[n++] = static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out[n++] = static_cast<char>(v);
    return n;
}

// Strings shorter than this are stored even when an earlier field has the same text.
constexpr qsizetype kShareFrom = 16;

// The key id of a field that carries its own name, ahead of its value.
constexpr quint16 kNamedKey = 0xffff;

} // namespace record_detail

} // namespace zelto

// One implicitly shared byte block, which lists may move in memory as raw bytes.
Q_DECLARE_TYPEINFO(zelto::Record, Q_RELOCATABLE_TYPE);

namespace zelto {

// Appends fields to a new record; a later field with the same key replaces the earlier one.
// A builder that is cleared and reused keeps its buffer. By default a record taken is copied
// into a block shared with the thread's other records; a packing builder instead builds each
// record in place in a large block of its own, right after the record taken before, so that
// taking it copies nothing: for the builders that read whole lists.
class RecordBuilder {
public:
    enum class Packing { Off, On };
    explicit RecordBuilder(Packing packing = Packing::Off) : m_packing(packing == Packing::On) {}
    ~RecordBuilder();
    RecordBuilder(const RecordBuilder &) = delete;
    RecordBuilder &operator=(const RecordBuilder &) = delete;
    void add(quint16 keyId, ValueType type, QByteArrayView bytes) {
        // The usual field, new in the record and not a long text, is written right here.
        if (keyId >= 64 || (m_seen >> keyId) & 1) [[unlikely]] {
            addChecked(keyId, type, bytes);
            return;
        }
        m_seen |= quint64(1) << keyId;
        if (type == ValueType::String && bytes.size() >= record_detail::kShareFrom)
            addLong(keyId, bytes);
        else
            append(keyId, type, bytes);
    }
    void addString(quint16 keyId, QByteArrayView utf8) { add(keyId, ValueType::String, utf8); }
    void addNumber(quint16 keyId, qint64 number);
    // A field by its name, for names that may have no id.
    void addNamed(QByteArrayView name, ValueType type, QByteArrayView bytes);
    // Removes the field of that key, if the record has one.
    void remove(quint16 keyId);
    bool has(quint16 keyId) const;
    void clear() {
        m_size = 0;
        m_seen = 0;
        m_longCount = 0;
        if (m_tracked) [[unlikely]]
            clearTracked();
    }
    // Hands the bytes over in a block of exactly their size.
    Record take();

private:
    friend class Record;
    QByteArrayView bytes() const { return QByteArrayView(m_data, m_size); }
    void reserveMore(qsizetype extra) {
        if (m_capacity - m_size < extra) [[unlikely]]
            grow(extra);
    }
    void grow(qsizetype extra);
    void retireBlock();
    void clearTracked();
    // Notes where the fields of the first 64 ids start, and sends every later field of them
    // through `addChecked`, which notes it too.
    void indexLowIds();
    // Leaves the field that starts at `at` out of the record taken.
    void markDead(quint32 at);
    // Removes the field of an id the record may have.
    void removeField(quint16 keyId);
    // Rewrites the record without its replaced fields.
    void compact();
    // A field whose key the record may have already, or whose id is past the first 64.
    void addChecked(quint16 keyId, ValueType type, QByteArrayView bytes);
    // A long string, which may repeat an earlier one.
    void addLong(quint16 keyId, QByteArrayView bytes);
    // Writes the field as it is; gives the length of its head.
    qsizetype append(quint16 keyId, ValueType type, QByteArrayView bytes) {
        const qsizetype length = bytes.size();
        reserveMore(3 + 5 + length);
        char *out = m_data + m_size;
        out[0] = static_cast<char>(keyId & 0xff);
        out[1] = static_cast<char>(keyId >> 8);
        out[2] = static_cast<char>(type);
        const int head = 3 + record_detail::putVarint(out + 3, static_cast<quint32>(length));
        record_detail::copyBytes(out + head, bytes.data(), length);
        m_size += head + length;
        return head;
    }

    // The record being built and the room there is for it: an append is a bounds check and a
    // copy that the compiler can inline.
    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    // Where `m_data` points: a plain buffer, or for a packing builder the free end of its
    // block, whose references are taken many at a time (`m_prepaid` are still unused).
    std::unique_ptr<char[]> m_buffer;
    QByteArray m_block;
    int m_prepaid = 0;
    bool m_packing = false;
    // Which of the first 64 key ids the record has, so that adding a new field rarely needs
    // to look at the earlier ones.
    quint64 m_seen = 0;
    // Where the first long strings added so far are, so that a repeat of one is found without
    // walking every field; past the table's size they are looked up in `m_longIndex`.
    struct LongString {
        quint32 fieldStart;
        quint32 valueStart;
        quint32 length;
    };
    static constexpr int kLongSlots = 8;
    std::array<LongString, kLongSlots> m_long{};
    int m_longCount = 0;
    // A repeated name must not cost a walk over the record, which a provider could make
    // quadratic or worse: where each name's live field starts is kept, and the field a later
    // one replaces stays in place, listed in `m_dead`, until `take` leaves it out.
    // Kept once a name of the first 64 ids repeats, when `m_seen` is set in full and
    // `m_lowLive` says which ids the record has: the usual record, which has no repeated name,
    // pays nothing for it.
    std::array<quint32, 64> m_lowAt{};
    quint64 m_lowLive = 0;
    bool m_lowIndexed = false;
    struct Slot {
        quint32 stamp;
        quint32 at;
    };
    // For the ids past the first 64, current while `stamp` equals `m_stamp`, so that clearing
    // the builder leaves the table as it is.
    std::vector<Slot> m_high;
    quint32 m_stamp = 1;
    // Seeded per process, so that a provider cannot pick names that all fall together.
    struct NameHash {
        size_t operator()(const QByteArray &name) const noexcept {
            return qHash(name, QHashSeed::globalSeed());
        }
    };
    std::unordered_map<QByteArray, quint32, NameHash> m_named;
    // The long strings past the table, by a hash of their bytes.
    std::unordered_multimap<size_t, LongString> m_longIndex;
    std::vector<quint32> m_dead;
    // Whether any of the above needs clearing.
    bool m_tracked = false;
};

// How `parseJsonObject` treats the members it reads.
enum class ParseMode {
    Whole, // every member, nested values as compact JSON
    Slim,  // only the list fields (the first twenty key ids); booleans become "1"/"0", nulls,
           // objects and arrays are dropped and plots are cut to 300 characters
};

// Parses one JSON object from `json` (surrounding white space allowed). Assumes valid UTF-8
// unless `checkUtf8`, which also fails text that is not.
std::optional<Record> parseJsonObject(QByteArrayView json, ParseMode mode, bool checkUtf8 = false);

// Parses the JSON object that `json` starts with and sets `consumed` to the bytes it took, up
// to and including its closing brace; none when it is invalid or not complete in `json`.
std::optional<Record> parseJsonObjectPrefix(QByteArrayView json, ParseMode mode,
                                            qsizetype &consumed);

// Parses the line that `text` starts with as one JSON object with white space around it,
// checking its UTF-8, and sets `consumed` to the bytes up to and including its line feed (or
// all of `text` for a last line without one); none when the line is anything else. Reads no
// further than the line.
std::optional<Record> parseJsonLine(QByteArrayView text, qsizetype &consumed);

// Validates one JSON value and gives its type and compact text; none when invalid.
std::optional<std::pair<ValueType, QByteArray>> parseJsonValue(QByteArrayView json);

// Splits a compact JSON array into its elements' compact texts.
QList<std::pair<ValueType, QByteArray>> jsonArrayElements(QByteArrayView compactArray);

// True when every byte sequence is well-formed UTF-8.
bool isValidUtf8(QByteArrayView bytes);

// Checks UTF-8 that arrives in pieces; a character may be split between two pieces.
class Utf8Validator {
public:
    bool feed(QByteArrayView piece);
    // False when the stream ended inside a character.
    bool finish() const { return m_tailLength == 0; }

private:
    char m_tail[4] = {};
    int m_tailLength = 0;
};

// Writes `utf8` as a JSON string literal, escaping as compact JSON does.
void appendJsonString(QByteArray &out, QByteArrayView utf8);

// Byte scans shared by the readers of playlists, panel answers and cache files. Each gives
// the first byte in [p, end) that matches, or `end` when none does; with SSE2 (always there
// on x86-64) sixteen bytes are tested at a time, elsewhere one by one.
namespace scan {

#ifdef ZELTO_HAVE_SSE2
// Bit i set when byte i of the sixteen at `p` is one of `cs`.
template <char... Cs> inline unsigned matchMask(const char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first of the bytes `Cs`.
template <char... Cs> inline const char *firstOf(const char *p, const char *end) {
#ifdef ZELTO_HAVE_SSE2
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = matchMask<Cs...>(p))
            return p + std::countr_zero(mask);
    }
#endif
    for (; p < end; ++p) {
        if (((*p == Cs) || ...))
            return p;
    }
    return end;
}

// Whether `c` ends a JSON string's plain run: a double quote, a backslash or a control
// character, and with `AlsoNonAscii` the first byte of a character outside ASCII, for readers
// that check the text's UTF-8 as they go.
template <bool AlsoNonAscii> inline bool endsStringRun(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || (AlsoNonAscii && c >= 0x80);
}

#ifdef ZELTO_HAVE_SSE2
// Bit i set when byte i of the sixteen in `v` ends a string's plain run.
template <bool AlsoNonAscii> inline unsigned stringStopMask(__m128i v) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    // A byte is a control character when the unsigned minimum with 0x1f leaves it as is.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v);
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if constexpr (AlsoNonAscii)
        mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
    return mask;
}
#endif

// The first byte in [p, end) that ends a string's plain run.
template <bool AlsoNonAscii = false> inline const char *stringStop(const char *p, const char *end) {
#ifdef ZELTO_HAVE_SSE2
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const unsigned mask = stringStopMask<AlsoNonAscii>(v))
            return p + std::countr_zero(mask);
    }
#endif
    for (; p < end; ++p) {
        if (endsStringRun<AlsoNonAscii>(static_cast<unsigned char>(*p)))
            return p;
    }
    return end;
}

} // namespace scan

} // namespace zelto
