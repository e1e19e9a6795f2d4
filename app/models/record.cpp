#include "models/record.h"

#include "models/byte_scan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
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

// Thread-local storage of this library is reached directly rather than through a lookup call
// per access; the library is linked, never loaded at run time.
#if defined(__GNUC__)
#define ZELTO_FAST_TLS [[gnu::tls_model("initial-exec")]]
#else
#define ZELTO_FAST_TLS
#endif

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
        // JSON has no literal for infinities or NaN; Qt writes them as null too.
        if (!std::isfinite(v.toDouble()))
            return {ValueType::Null, {}};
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

std::optional<quint16> Keys::known(QByteArrayView utf8) {
    const int known = keyTable().findKnown(utf8);
    return known >= 0 ? std::optional<quint16>(static_cast<quint16>(known)) : std::nullopt;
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
    forEachField(m_data.view(), [&](const Field &) {
        ++n;
        return true;
    });
    return n;
}

QStringList Record::keys() const {
    QStringList out;
    forEachField(m_data.view(), [&](const Field &f) {
        out.append(f.key == kNamedKey ? utf8Text(f.name) : Keys::name(f.key));
        return true;
    });
    return out;
}

std::optional<RecordValue> Record::find(quint16 keyId) const {
    std::optional<RecordValue> out;
    if (keyId == kNamedKey)
        return out;
    forEachField(m_data.view(), [&](const Field &f) {
        if (f.key != keyId)
            return true;
        out = resolve(m_data.view(), f);
        return false;
    });
    return out;
}

std::optional<RecordValue> Record::findName(QByteArrayView utf8) const {
    if (const auto id = Keys::find(utf8))
        return find(*id);
    std::optional<RecordValue> out;
    forEachField(m_data.view(), [&](const Field &f) {
        if (f.key != kNamedKey || f.name != utf8)
            return true;
        out = resolve(m_data.view(), f);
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
    forEachField(m_data.view(), [&](const Field &f) {
        const bool same = keyId ? f.key == *keyId : f.key == kNamedKey && f.name == name;
        if (!same) {
            copyField(b, f, resolve(m_data.view(), f));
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
            mask = scan::escapeMask(v);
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
            while (s < end && !scan::needsEscape(static_cast<unsigned char>(*s)))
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
    forEachField(m_data.view(), [&](const Field &f) {
        const RecordValue v = resolve(m_data.view(), f);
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
    forEachField(m_data.view(), [&](const Field &f) {
        if (!first)
            *p++ = ',';
        first = false;
        if (f.key == kNamedKey) [[unlikely]] {
            p = writeJsonString(p, f.name);
            *p++ = ':';
        } else {
            const QByteArrayView start = memberStart(f.key);
            copyBytes(p, start.data(), start.size());
            p += start.size();
        }
        const RecordValue v = resolve(m_data.view(), f);
        switch (v.type) {
        case ValueType::String:
            p = writeJsonString(p, v.bytes);
            break;
        case ValueType::Number:
        case ValueType::Json:
            copyBytes(p, v.bytes.data(), v.bytes.size());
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
    forEachField(m_data.view(), [&](const Field &f) {
        out.insert(utf8Text(nameOf(f)), resolve(m_data.view(), f).toJson());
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
    return parseJsonObject(json, ParseMode::Whole);
}

// ---------------------------------------------------------------------------------------

bool RecordBuilder::has(quint16 keyId) const {
    if (keyId < 64)
        return ((m_lowIndexed ? m_lowLive : m_seen) >> keyId) & 1;
    return keyId < m_high.size() && m_high[keyId].stamp == m_stamp;
}

namespace record_detail {

Block *Block::create(qsizetype size) {
    void *memory = ::operator new(sizeof(Block) + static_cast<size_t>(size));
    return new (memory) Block(size);
}

void Block::destroy(Block *block) {
    block->~Block();
    ::operator delete(block);
}

} // namespace record_detail

namespace {
constexpr qsizetype kPackBlock = 1024 * 1024 - 64;
// A block's references are taken this many at a time: one atomic addition stands for the
// next few thousand records instead of one each.
constexpr int kPrepay = 4096;

// Hands out one of the references taken ahead on `block`, taking more when none is left.
record_detail::SharedBytes prepaidView(record_detail::Block *block, int &prepaid, const char *data,
                                       qsizetype size) {
    if (prepaid == 0) {
        block->ref(kPrepay);
        prepaid = kPrepay;
    }
    --prepaid;
    return record_detail::SharedBytes::adopt(block, data, size);
}

// Gives back the references taken ahead and not handed out, and the holder's own.
void releaseBlock(record_detail::Block *&block, int &prepaid) {
    if (!block)
        return;
    if (prepaid > 0)
        block->deref(prepaid);
    prepaid = 0;
    block->deref();
    block = nullptr;
}
} // namespace

RecordBuilder::~RecordBuilder() {
    retireBlock();
}

void RecordBuilder::retireBlock() {
    releaseBlock(m_block, m_prepaid);
}

void RecordBuilder::grow(qsizetype extra) {
    if (m_packing) {
        // A new block, with the record so far moved to its start.
        record_detail::Block *block =
            record_detail::Block::create(std::max<qsizetype>(kPackBlock, m_size + extra));
        char *base = block->data();
        if (m_size)
            std::memcpy(base, m_data, static_cast<size_t>(m_size));
        retireBlock();
        m_block = block;
        m_data = base;
        m_capacity = block->size();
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

qsizetype RecordBuilder::append(quint16 keyId, ValueType type, QByteArrayView bytes) {
    const qsizetype length = bytes.size();
    reserveMore(3 + 5 + length);
    char *out = m_data + m_size;
    out[0] = static_cast<char>(keyId & 0xff);
    out[1] = static_cast<char>(keyId >> 8);
    out[2] = static_cast<char>(type);
    const int head = 3 + putVarint(out + 3, static_cast<quint32>(length));
    copyBytes(out + head, bytes.data(), length);
    m_size += head + length;
    return head;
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
    const int nameHeadLength = putVarint(nameHead, static_cast<quint32>(name.size()));
    const qsizetype payload = nameHeadLength + name.size() + bytes.size();
    reserveMore(3 + 5 + payload);
    char *out = m_data + m_size;
    out[0] = static_cast<char>(kNamedKey & 0xff);
    out[1] = static_cast<char>(kNamedKey >> 8);
    out[2] = static_cast<char>(type);
    qsizetype n = 3 + putVarint(out + 3, static_cast<quint32>(payload));
    std::memcpy(out + n, nameHead, static_cast<size_t>(nameHeadLength));
    n += nameHeadLength;
    copyBytes(out + n, name.data(), name.size());
    n += name.size();
    copyBytes(out + n, bytes.data(), bytes.size());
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
        const int backLength = putVarint(back, static_cast<quint32>(fieldStart - target));
        int n = 3 + putVarint(out + 3, static_cast<quint32>(backLength));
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
    ~RecordArena() { releaseBlock(m_block, m_prepaid); }

    record_detail::SharedBytes store(const char *bytes, qsizetype size) {
        if (size == 0)
            return {};
        if (size > kLargest) {
            // A larger record gets a block of its own, so that one never wastes most of a block.
            record_detail::Block *own = record_detail::Block::create(size);
            std::memcpy(own->data(), bytes, static_cast<size_t>(size));
            return record_detail::SharedBytes::adopt(own, own->data(), size);
        }
        if (!m_block || m_block->size() - m_used < size) {
            releaseBlock(m_block, m_prepaid);
            m_block = record_detail::Block::create(kBlockSize);
            m_used = 0;
        }
        // The bytes past `m_used` belong to no record yet, so filling them never changes what
        // a record sees.
        char *at = m_block->data() + m_used;
        std::memcpy(at, bytes, static_cast<size_t>(size));
        m_used += size;
        return prepaidView(m_block, m_prepaid, at, size);
    }

private:
    static constexpr qsizetype kBlockSize = 1024 * 1024 - 64;
    static constexpr qsizetype kLargest = 16 * 1024;
    record_detail::Block *m_block = nullptr;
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
        if (m_size > 0) {
            // The record stays where it was built; the next one starts right after it.
            r.m_data = prepaidView(m_block, m_prepaid, m_data, m_size);
            m_data += m_size;
            m_capacity -= m_size;
        }
        // A block made for one unusually large record is not kept for the records after it.
        if (m_block && m_block->size() > kPackBlock) {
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

Record RecordBuilder::copy(const Record &record) {
    clear();
    // Fields refer back to earlier ones by distance, so the bytes read the same anywhere.
    const QByteArrayView bytes = record.m_data.view();
    reserveMore(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(m_data, bytes.data(), size_t(bytes.size()));
    m_size = bytes.size();
    return take();
}

// ---------------------------------------------------------------------------------------

void appendJsonString(QByteArray &out, QByteArrayView utf8) {
    const qsizetype at = out.size();
    out.resize(at + 6 * utf8.size() + 2);
    char *end = writeJsonString(out.data() + at, utf8);
    out.truncate(end - out.constData());
}

void appendJsonValue(QByteArray &out, const QJsonValue &value) {
    const auto [type, bytes] = storedValue(value);
    switch (type) {
    case ValueType::String:
        appendJsonString(out, bytes);
        break;
    case ValueType::Number:
    case ValueType::Json:
        out.append(bytes);
        break;
    case ValueType::True:
        out.append("true");
        break;
    case ValueType::False:
        out.append("false");
        break;
    case ValueType::Null:
        out.append("null");
        break;
    }
}

} // namespace zelto
