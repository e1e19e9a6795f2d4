#include "models/record.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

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
                std::memcmp(kKnownKeys[slot], name.data(), name.size()) == 0)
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
};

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

void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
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

const QByteArray kEllipsis("\xe2\x80\xa6");
constexpr qsizetype kPlotLimit = 300;

// Buffers that every parse on a thread reuses, so that reading a long list allocates little
// more than the records themselves.
struct ParseBuffers {
    RecordBuilder builder;
    std::string scratch; // decoded text of a string with escapes
    std::string keyScratch;
};

ParseBuffers &parseBuffers() {
    thread_local ParseBuffers buffers;
    return buffers;
}

class Parser {
public:
    Parser(QByteArrayView json, ParseBuffers &buffers = parseBuffers())
        : p(json.data()), end(json.data() + json.size()), scratch(buffers.scratch),
          keyScratch(buffers.keyScratch), keys(keyTable()) {}

    const char *p;
    const char *end;
    std::string &scratch;
    std::string &keyScratch;
    // Looked up once per parse rather than once per key.
    const KeyTable &keys;

    void ws() {
        // Compact JSON has no white space between tokens: one test settles the usual case.
        if (p >= end || static_cast<unsigned char>(*p) > 0x20)
            return;
        while (p < end && isWs(*p))
            ++p;
    }

    // Reads a string after its opening quote. Without escapes the result views the input;
    // with them it views `buffer`. Fails on raw control characters and bad escapes.
    bool readString(QByteArrayView &result, std::string &buffer) {
        const char *start = p;
        p = scan::stringStop(p, end);
        if (p < end && *p == '"') [[likely]] {
            result = QByteArrayView(start, p - start);
            ++p;
            return true;
        }
        return readEscaped(start, result, buffer);
    }

    // The rest of `readString` once its plain run stopped at something other than the closing
    // quote; kept out of line so that the common case stays small enough to inline.
    [[gnu::noinline]] bool readEscaped(const char *start, QByteArrayView &result,
                                       std::string &buffer) {
        if (p >= end)
            return false;
        if (*p != '\\')
            return false; // a raw control character
        buffer.assign(start, p - start);
        while (true) {
            // At a backslash: decode the escape, then copy the plain run after it at once.
            if (++p >= end)
                return false;
            const char e = *p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                buffer += e;
                break;
            case 'b':
                buffer += '\b';
                break;
            case 'f':
                buffer += '\f';
                break;
            case 'n':
                buffer += '\n';
                break;
            case 'r':
                buffer += '\r';
                break;
            case 't':
                buffer += '\t';
                break;
            case 'u': {
                char32_t cp = 0;
                if (!hex4(cp))
                    return false;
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
                appendUtf8(buffer, cp);
                break;
            }
            default:
                return false;
            }
            const char *run = p;
            p = scan::stringStop(p, end);
            buffer.append(run, p - run);
            if (p >= end)
                return false;
            if (*p == '"') {
                ++p;
                result = QByteArrayView(buffer.data(), static_cast<qsizetype>(buffer.size()));
                return true;
            }
            if (*p != '\\')
                return false;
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
                p = scan::stringStop(p, end);
                if (p >= end || *p == '"')
                    break;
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
        while (true) {
            ws();
            if (p >= end || *p != '"')
                return false;
            ++p;
            QByteArrayView keyName;
            if (!readString(keyName, keyScratch))
                return false;
            int keyId = keys.findKnown(keyName);
            const bool keep = mode == ParseMode::Whole || (keyId >= 0 && keyId < key::slimCount);
            if (keep && keyId < 0)
                keyId = Keys::id(keyName);
            ws();
            if (p >= end || *p != ':')
                return false;
            ++p;
            ws();
            if (p >= end)
                return false;
            const char c = *p;
            const auto id = static_cast<quint16>(keyId);
            if (c == '"') {
                ++p;
                QByteArrayView text;
                if (!readString(text, scratch))
                    return false;
                if (keep) {
                    if (mode == ParseMode::Slim && id == key::plot && text.size() > kPlotLimit)
                        addPlot(builder, text);
                    else
                        builder.add(id, ValueType::String, text);
                }
            } else if (c == '{' || c == '[') {
                if (keep && mode == ParseMode::Whole) {
                    nested.clear();
                    if (!copyValue(&nested))
                        return false;
                    builder.add(id, ValueType::Json, nested);
                } else if (!copyValue(nullptr)) {
                    return false;
                }
            } else if (c == 't' || c == 'f') {
                const bool truth = c == 't';
                if (!(truth ? literal("true", 4) : literal("false", 5)))
                    return false;
                if (keep) {
                    if (mode == ParseMode::Slim)
                        builder.add(id, ValueType::String, truth ? "1" : "0");
                    else
                        builder.add(id, truth ? ValueType::True : ValueType::False, {});
                }
            } else if (c == 'n') {
                if (!literal("null", 4))
                    return false;
                if (keep && mode == ParseMode::Whole)
                    builder.add(id, ValueType::Null, {});
            } else {
                QByteArrayView number;
                if (!readNumber(number))
                    return false;
                if (keep)
                    builder.add(id, ValueType::Number, number);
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

void addJsonValue(RecordBuilder &b, quint16 id, const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        b.add(id, ValueType::String, v.toString().toUtf8());
        break;
    case QJsonValue::Double:
        b.add(id, ValueType::Number, numberText(v.toDouble()));
        break;
    case QJsonValue::Bool:
        b.add(id, v.toBool() ? ValueType::True : ValueType::False, {});
        break;
    case QJsonValue::Object:
        b.add(id, ValueType::Json, QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Array:
        b.add(id, ValueType::Json, QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        break;
    default:
        b.add(id, ValueType::Null, {});
        break;
    }
}

bool validSequence(const unsigned char *s, int n) {
    const unsigned char c = s[0];
    auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
        return s[i] >= lo && s[i] <= hi;
    };
    switch (n) {
    case 2:
        return c >= 0xc2 && c <= 0xdf && cont(1);
    case 3:
        if (c == 0xe0)
            return cont(1, 0xa0) && cont(2);
        if (c == 0xed)
            return cont(1, 0x80, 0x9f) && cont(2);
        return c >= 0xe1 && c <= 0xef && cont(1) && cont(2);
    case 4:
        if (c == 0xf0)
            return cont(1, 0x90) && cont(2) && cont(3);
        if (c == 0xf4)
            return cont(1, 0x80, 0x8f) && cont(2) && cont(3);
        return c >= 0xf1 && c <= 0xf3 && cont(1) && cont(2) && cont(3);
    default:
        return false;
    }
}

int sequenceLength(unsigned char c) {
    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf)
        return 2;
    if (c >= 0xe0 && c <= 0xef)
        return 3;
    if (c >= 0xf0 && c <= 0xf4)
        return 4;
    return 0;
}

// Validates `bytes`; a sequence cut by the end is left for the caller: its start is returned
// in `incomplete` (or -1 when the text ends cleanly).
bool validateUtf8(QByteArrayView bytes, qsizetype &incomplete) {
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    incomplete = -1;
    while (i < n) {
        // Plain ASCII dominates playlists and panel answers: check eight bytes at once.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int len = sequenceLength(c);
        if (len == 0)
            return false;
        if (i + len > n) {
            // Bytes present must already be continuation bytes of a possible character.
            for (qsizetype j = i + 1; j < n; ++j)
                if ((s[j] & 0xc0) != 0x80)
                    return false;
            incomplete = i;
            return true;
        }
        if (!validSequence(s + i, len))
            return false;
        i += len;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------

quint16 Keys::id(QByteArrayView utf8) {
    KeyTable &t = keyTable();
    const int known = t.findKnown(utf8);
    if (known >= 0)
        return static_cast<quint16>(known);
    std::lock_guard guard(t.lock);
    const QByteArray name = utf8.toByteArray();
    auto it = t.ids.constFind(name);
    if (it != t.ids.constEnd())
        return *it;
    // The table never shrinks; past its capacity every further name shares the last id.
    if (t.names.size() >= 0xffff)
        return 0xfffe;
    const auto id = static_cast<quint16>(t.names.size());
    t.names.push_back(name);
    t.ids.insert(name, id);
    return id;
}

quint16 Keys::id(QStringView name) {
    return id(QByteArrayView(name.toUtf8()));
}

std::optional<quint16> Keys::find(QByteArrayView utf8) {
    KeyTable &t = keyTable();
    const int known = t.findKnown(utf8);
    if (known >= 0)
        return static_cast<quint16>(known);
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

// ---------------------------------------------------------------------------------------

QString RecordValue::text() const {
    switch (type) {
    case ValueType::String:
        return QString::fromUtf8(bytes);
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
        return QString::fromUtf8(bytes);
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
        out.append(Keys::name(f.key));
        return true;
    });
    return out;
}

std::optional<RecordValue> Record::find(quint16 keyId) const {
    std::optional<RecordValue> out;
    forEachField(m_data, [&](const Field &f) {
        if (f.key != keyId)
            return true;
        out = resolve(m_data, f);
        return false;
    });
    return out;
}

std::optional<RecordValue> Record::find(QStringView key) const {
    const auto id = Keys::find(key);
    if (!id)
        return std::nullopt;
    return find(*id);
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

void Record::setRaw(quint16 keyId, ValueType type, QByteArrayView bytes) {
    RecordBuilder b;
    bool replaced = false;
    forEachField(m_data, [&](const Field &f) {
        if (f.key == keyId) {
            b.add(keyId, type, bytes);
            replaced = true;
        } else {
            const RecordValue v = resolve(m_data, f);
            b.add(f.key, v.type, v.bytes);
        }
        return true;
    });
    if (!replaced)
        b.add(keyId, type, bytes);
    *this = b.take();
}

void Record::set(QStringView key, const QString &text) {
    setRaw(Keys::id(key), ValueType::String, text.toUtf8());
}

void Record::setNumber(QStringView key, qint64 number) {
    setRaw(Keys::id(key), ValueType::Number, QByteArray::number(number));
}

void Record::setValue(QStringView key, const QJsonValue &value) {
    RecordBuilder one;
    addJsonValue(one, 0, value);
    const Record r = one.take();
    const auto v = r.find(quint16(0));
    setRaw(Keys::id(key), v->type, v->bytes);
}

void Record::remove(QStringView key) {
    const auto id = Keys::find(key);
    if (!id)
        return;
    RecordBuilder b;
    forEachField(m_data, [&](const Field &f) {
        if (f.key != *id) {
            const RecordValue v = resolve(m_data, f);
            b.add(f.key, v.type, v.bytes);
        }
        return true;
    });
    *this = b.take();
}

QByteArray Record::toJson() const {
    QByteArray out;
    out.reserve(m_data.size() + 64);
    out.append('{');
    bool first = true;
    forEachField(m_data, [&](const Field &f) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, Keys::utf8(f.key));
        out.append(':');
        const RecordValue v = resolve(m_data, f);
        switch (v.type) {
        case ValueType::String:
            appendJsonString(out, v.bytes);
            break;
        case ValueType::Number:
        case ValueType::Json:
            out.append(v.bytes.data(), v.bytes.size());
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
        return true;
    });
    out.append('}');
    return out;
}

QJsonObject Record::toJsonObject() const {
    QJsonObject out;
    forEachField(m_data, [&](const Field &f) {
        out.insert(Keys::name(f.key), resolve(m_data, f).toJson());
        return true;
    });
    return out;
}

QVariantMap Record::toVariantMap() const {
    return toJsonObject().toVariantMap();
}

Record Record::fromJsonObject(const QJsonObject &object) {
    RecordBuilder b;
    for (auto it = object.begin(); it != object.end(); ++it)
        addJsonValue(b, Keys::id(QStringView(it.key())), it.value());
    return b.take();
}

std::optional<Record> Record::fromJson(QByteArrayView json) {
    if (!isValidUtf8(json))
        return std::nullopt;
    return parseJsonObject(json, ParseMode::Whole);
}

// ---------------------------------------------------------------------------------------

bool RecordBuilder::has(quint16 keyId) const {
    bool found = false;
    forEachField(bytes(), [&](const Field &f) {
        found = f.key == keyId;
        return !found;
    });
    return found;
}

namespace {

// Copies a few bytes with fixed-size moves the compiler inlines, never reading or writing
// outside either range; most values are short, where a call to memcpy costs more than the
// copy.
inline void copyBytes(char *to, const char *from, qsizetype n) {
    if (n > 32) {
        std::memcpy(to, from, static_cast<size_t>(n));
    } else if (n >= 16) {
        char a[16];
        char b[16];
        std::memcpy(a, from, 16);
        std::memcpy(b, from + n - 16, 16);
        std::memcpy(to, a, 16);
        std::memcpy(to + n - 16, b, 16);
    } else if (n >= 8) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        quint32 a;
        quint32 b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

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

} // namespace

void RecordBuilder::grow(qsizetype extra) {
    const qsizetype capacity = std::max<qsizetype>({256, m_capacity * 2, m_size + extra});
    auto bigger = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity));
    if (m_size)
        std::memcpy(bigger.get(), m_buffer.get(), static_cast<size_t>(m_size));
    m_buffer = std::move(bigger);
    m_capacity = capacity;
}

void RecordBuilder::add(quint16 keyId, ValueType type, QByteArrayView bytes) {
    // Replace an earlier field of the same key by rebuilding without it; duplicate keys are
    // rare in real answers.
    if (keyId >= 64 || (m_seen >> keyId) & 1) {
        bool duplicate = false;
        forEachField(this->bytes(), [&](const Field &f) {
            duplicate = f.key == keyId;
            return !duplicate;
        });
        if (duplicate) {
            RecordBuilder rest;
            forEachField(this->bytes(), [&](const Field &f) {
                if (f.key != keyId) {
                    const RecordValue v = resolve(this->bytes(), f);
                    rest.add(f.key, v.type, v.bytes);
                }
                return true;
            });
            m_buffer = std::move(rest.m_buffer);
            m_size = rest.m_size;
            m_capacity = rest.m_capacity;
            m_seen = rest.m_seen;
            m_long = rest.m_long;
            m_longCount = rest.m_longCount;
            add(keyId, type, bytes);
            return;
        }
    }
    if (keyId < 64)
        m_seen |= quint64(1) << keyId;

    const qsizetype length = bytes.size();
    const auto fieldStart = static_cast<quint32>(m_size);
    // A long string equal to an earlier one is stored as a reference back to that field.
    if (type == ValueType::String && length >= kShareFrom) {
        qsizetype target = -1;
        if (m_longCount <= kLongSlots) {
            for (int i = 0; i < m_longCount; ++i) {
                const LongString &l = m_long[i];
                if (l.length == length &&
                    std::memcmp(m_buffer.get() + l.valueStart, bytes.data(), length) == 0) {
                    target = l.fieldStart;
                    break;
                }
            }
        } else {
            forEachField(this->bytes(), [&](const Field &f) {
                if (f.type == quint8(ValueType::String) && f.bytes == bytes)
                    target = f.start - m_buffer.get();
                return true;
            });
        }
        if (target >= 0) {
            reserveMore(3 + 5 + 5);
            char *out = m_buffer.get() + m_size;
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
    }
    reserveMore(3 + 5 + length);
    char *out = m_buffer.get() + m_size;
    out[0] = static_cast<char>(keyId & 0xff);
    out[1] = static_cast<char>(keyId >> 8);
    out[2] = static_cast<char>(type);
    const int head = 3 + putVarint(out + 3, static_cast<quint32>(length));
    copyBytes(out + head, bytes.data(), length);
    if (type == ValueType::String && length >= kShareFrom) {
        if (m_longCount < kLongSlots)
            m_long[m_longCount] = {fieldStart, static_cast<quint32>(fieldStart + head),
                                   static_cast<quint32>(length)};
        // One past the table's size marks that it no longer holds every long string.
        m_longCount = qMin(m_longCount + 1, kLongSlots + 1);
    }
    m_size += head + length;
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
    QByteArray store(const char *bytes, qsizetype size) {
        // One byte more for a terminating zero, as every QByteArray's data has.
        const qsizetype need = size + 1;
        if (need > kLargest)
            return QByteArray(bytes, size);
        if (m_block.isNull() || m_capacity - m_used < need) {
            m_block = QByteArray(kBlockSize, Qt::Uninitialized);
            // Written through this pointer from now on: the bytes past `m_used` belong to no
            // record yet, so filling them never changes what a record sees.
            m_base = m_block.data();
            m_capacity = m_block.size();
            m_used = 0;
        }
        char *at = m_base + m_used;
        std::memcpy(at, bytes, size);
        at[size] = '\0';
        m_used += need;
        QByteArray::DataPointer &block = m_block.data_ptr();
        block.d_ptr()->ref();
        return QByteArray(QByteArray::DataPointer(block.d_ptr(), at, size));
    }

private:
    static constexpr qsizetype kBlockSize = 1024 * 1024 - 64;
    // A larger record gets a block of its own, so that one never wastes most of a block.
    static constexpr qsizetype kLargest = 16 * 1024;
    QByteArray m_block;
    char *m_base = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_used = 0;
};

RecordArena &recordArena() {
    thread_local RecordArena arena;
    return arena;
}

} // namespace

Record RecordBuilder::take() {
    Record r;
    r.m_data = recordArena().store(m_buffer.get(), m_size);
    // A reused builder keeps its buffer, unless one unusually large record grew it.
    if (m_capacity > 64 * 1024) {
        m_buffer.reset();
        m_capacity = 0;
    }
    clear();
    return r;
}

// ---------------------------------------------------------------------------------------

std::optional<Record> parseJsonObject(QByteArrayView json, ParseMode mode) {
    ParseBuffers &buffers = parseBuffers();
    Parser parser(json, buffers);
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
    Parser parser(json, buffers);
    RecordBuilder &builder = buffers.builder;
    builder.clear();
    if (!parser.object(builder, mode))
        return std::nullopt;
    consumed = parser.p - json.data();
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
        const int need = sequenceLength(static_cast<unsigned char>(m_tail[0]));
        while (m_tailLength < need && offset < piece.size())
            m_tail[m_tailLength++] = piece[offset++];
        if (m_tailLength < need)
            return true;
        if (!validSequence(reinterpret_cast<const unsigned char *>(m_tail), need))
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
    out.append('"');
    const char *s = utf8.data();
    const char *end = s + utf8.size();
    while (true) {
        // Copy the plain run up to the next byte that needs an escape at once.
        const char *run = s;
        s = scan::stringStop(s, end);
        out.append(run, s - run);
        if (s >= end)
            break;
        const auto c = static_cast<unsigned char>(*s++);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(esc, 6);
        }
        }
    }
    out.append('"');
}

} // namespace zelto
