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
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // Only for the names with fixed ids (`key::`), found without a lock.
    static std::optional<quint16> known(QByteArrayView utf8);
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

namespace record_detail {

// A block of bytes that records view, freed with the last reference to it: records of one
// list share a few large blocks instead of owning one small allocation each.
class Block {
public:
    // A block of `size` bytes holding one reference, the caller's.
    static Block *create(qsizetype size);
    char *data() { return reinterpret_cast<char *>(this + 1); }
    qsizetype size() const { return m_size; }
    void ref(qsizetype n = 1) { m_refs.fetch_add(n, std::memory_order_relaxed); }
    void deref(qsizetype n = 1) {
        if (m_refs.fetch_sub(n, std::memory_order_acq_rel) == n)
            destroy(this);
    }

private:
    explicit Block(qsizetype size) : m_size(size) {}
    static void destroy(Block *block);
    std::atomic<qsizetype> m_refs{1};
    qsizetype m_size;
};

// A view of bytes in a block, holding one reference to it.
class SharedBytes {
public:
    SharedBytes() = default;
    // Takes over a reference the caller holds.
    static SharedBytes adopt(Block *block, const char *data, qsizetype size) {
        SharedBytes b;
        b.m_block = block;
        b.m_data = data;
        b.m_size = size;
        return b;
    }
    SharedBytes(const SharedBytes &other)
        : m_block(other.m_block), m_data(other.m_data), m_size(other.m_size) {
        if (m_block)
            m_block->ref();
    }
    SharedBytes(SharedBytes &&other) noexcept
        : m_block(std::exchange(other.m_block, nullptr)),
          m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    SharedBytes &operator=(const SharedBytes &other) {
        SharedBytes copy(other);
        swap(copy);
        return *this;
    }
    SharedBytes &operator=(SharedBytes &&other) noexcept {
        SharedBytes moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~SharedBytes() {
        if (m_block)
            m_block->deref();
    }
    void swap(SharedBytes &other) noexcept {
        std::swap(m_block, other.m_block);
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }
    QByteArrayView view() const { return QByteArrayView(m_data, m_size); }
    qsizetype size() const { return m_size; }

private:
    Block *m_block = nullptr;
    const char *m_data = nullptr;
    qsizetype m_size = 0;
};

} // namespace record_detail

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

    bool isEmpty() const { return m_data.size() == 0; }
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

    friend bool operator==(const Record &a, const Record &b) {
        return a.m_data.view() == b.m_data.view();
    }

protected:
    friend class RecordBuilder;
    // Replaces the field of that name (or id) in place, or appends it; removes it without a
    // value.
    void rewrite(QByteArrayView name, std::optional<quint16> keyId,
                 std::optional<std::pair<ValueType, QByteArrayView>> value);
    record_detail::SharedBytes m_data;
};

namespace record_detail {

// Strings shorter than this are stored even when an earlier field has the same text.
constexpr qsizetype kShareFrom = 16;

// The key id of a field that carries its own name, ahead of its value.
constexpr quint16 kNamedKey = 0xffff;

} // namespace record_detail

} // namespace zelto

// A view of a shared byte block, which lists may move in memory as raw bytes.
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
    // A record equal to `record`, its bytes copied as they are: a packing builder so gathers
    // records kept for long out of the blocks they were parsed into.
    Record copy(const Record &record);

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
    qsizetype append(quint16 keyId, ValueType type, QByteArrayView bytes);

    // The record being built and the room there is for it: an append is a bounds check and a
    // copy that the compiler can inline.
    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    // Where `m_data` points: a plain buffer, or for a packing builder the free end of its
    // block, whose references are taken many at a time (`m_prepaid` are still unused).
    std::unique_ptr<char[]> m_buffer;
    record_detail::Block *m_block = nullptr;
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

// Parses one JSON object from `json` (surrounding white space allowed); none when the text is
// not exactly one valid object of valid UTF-8.
std::optional<Record> parseJsonObject(QByteArrayView json, ParseMode mode);

// Reads the objects that `json` starts with, separated by commas, for as long as each is
// complete and valid, and hands each to `take` with the number of bytes it spans; stops early
// when `take` gives false. Gives the bytes read, up to the closing brace of the last object
// handed over (0 when none was).
qsizetype parseJsonObjects(QByteArrayView json, ParseMode mode,
                           const std::function<bool(Record &&, qsizetype)> &take);

// Parses the line that `text` starts with as one JSON object with white space around it,
// checking its UTF-8, and sets `consumed` to the bytes up to and including its line feed (or
// all of `text` for a last line without one); none when the line is anything else. Reads no
// further than the line.
std::optional<Record> parseJsonLine(QByteArrayView text, qsizetype &consumed);

// Reads the lines that `text` starts with while each begins with one of `letters`: after the
// letter, one JSON object with white space around it, as `parseJsonLine` reads it. Hands each
// record to `take` with its line's letter and length (without letter and line feed). Gives the
// bytes read, line feeds included, or -1 when such a line holds anything else or `take` gives
// false.
qsizetype parseJsonLines(QByteArrayView text, QByteArrayView letters,
                         const std::function<bool(char, Record &&, qsizetype)> &take);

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

// Writes `value` as compact JSON the way records write theirs; objects inside it come out as
// Qt keeps them, with their members sorted.
void appendJsonValue(QByteArray &out, const QJsonValue &value);

} // namespace zelto
