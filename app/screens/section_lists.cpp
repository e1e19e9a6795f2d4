#include "screens/section_lists.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zelto {

QString sortKey(SortMode mode) {
    switch (mode) {
    case SortMode::number:
        return QStringLiteral("number");
    case SortMode::az:
        return QStringLiteral("az");
    case SortMode::za:
        return QStringLiteral("za");
    case SortMode::rating:
        return QStringLiteral("rating");
    case SortMode::added:
        return QStringLiteral("added");
    }
    return QStringLiteral("number");
}

std::optional<SortMode> sortModeFromKey(const QString &key) {
    for (SortMode mode : sortModes()) {
        if (sortKey(mode) == key)
            return mode;
    }
    return std::nullopt;
}

QString sortLabel(SortMode mode) {
    switch (mode) {
    case SortMode::number:
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Order by number"));
    case SortMode::az:
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Name A-Z"));
    case SortMode::za:
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Name Z-A"));
    case SortMode::rating:
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Top rated"));
    case SortMode::added:
        return QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Recently added"));
    }
    return QString();
}

QList<SortMode> sortModes() {
    return {SortMode::number, SortMode::az, SortMode::za, SortMode::rating, SortMode::added};
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A whole or decimal number with an optional sign and white space around it.
double parseNumber(QByteArrayView text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    while (e > b && isSpace(text[e - 1]))
        --e;
    if (b == e)
        return 0;
    bool negative = false;
    if (text[b] == '+' || text[b] == '-') {
        negative = text[b] == '-';
        ++b;
    }
    double value = 0;
    int digits = 0;
    for (; b < e && text[b] >= '0' && text[b] <= '9'; ++b, ++digits)
        value = value * 10 + (text[b] - '0');
    if (b < e && text[b] == '.') {
        ++b;
        double scale = 0.1;
        for (; b < e && text[b] >= '0' && text[b] <= '9'; ++b, ++digits, scale /= 10)
            value += (text[b] - '0') * scale;
    }
    if (b != e || digits == 0)
        return 0;
    return negative ? -value : value;
}

uchar foldByte(char c) {
    return uchar(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

bool isAscii(QByteArrayView bytes) {
    // No early exit, so that the compiler reads many bytes at a time.
    uchar any = 0;
    for (char c : bytes)
        any |= uchar(c);
    return any < 0x80;
}

// Whether lowering A-Z in `bytes` gives `lowered`.
bool foldsTo(QByteArrayView bytes, QByteArrayView lowered) {
    if (bytes.size() != lowered.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (foldByte(bytes[i]) != uchar(lowered[i]))
            return false;
    }
    return true;
}

// The code point of the UTF-8 sequence at `at` and the bytes it takes; a byte that starts no
// complete sequence stands for itself, so that nothing is read past the end.
char32_t decodeAt(QByteArrayView text, qsizetype at, int &length) {
    const uchar b = uchar(text[at]);
    const qsizetype left = text.size() - at;
    const auto next = [&](int k) { return char32_t(uchar(text[at + k]) & 0x3F); };
    if (b >= 0xC0 && b < 0xE0 && left >= 2) {
        length = 2;
        return (char32_t(b & 0x1F) << 6) | next(1);
    }
    if (b >= 0xE0 && b < 0xF0 && left >= 3) {
        length = 3;
        return (char32_t(b & 0x0F) << 12) | (next(1) << 6) | next(2);
    }
    if (b >= 0xF0 && left >= 4) {
        length = 4;
        return (char32_t(b & 0x07) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
    }
    length = 1;
    return foldByte(char(b));
}

// The UTF-16 units of a code point, the second 0 when it needs one only.
std::pair<char16_t, char16_t> utf16Units(char32_t c) {
    if (c < 0x10000)
        return {char16_t(c), char16_t(0)};
    c -= 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

struct Prefix {
    quint64 head;
    quint64 next;
    // The bytes those units take.
    qsizetype bytes;
};

// The first eight UTF-16 units of a foldable name, four to an integer, so that integer order
// is text order; names that share them are compared in full.
Prefix prefixOf(QByteArrayView name) {
    char16_t units[8] = {};
    int count = 0;
    qsizetype at = 0;
    while (at < name.size() && count < 8) {
        if (uchar(name[at]) < 0x80) {
            units[count++] = foldByte(name[at++]);
            continue;
        }
        int length = 1;
        const auto [high, low] = utf16Units(decodeAt(name, at, length));
        units[count++] = high;
        if (low) {
            // A pair cut in half is not counted among the bytes stood for.
            if (count == 8)
                break;
            units[count++] = low;
        }
        at += length;
    }
    quint64 head = 0;
    quint64 next = 0;
    for (int i = 0; i < 4; ++i) {
        head = (head << 16) | units[i];
        next = (next << 16) | units[i + 4];
    }
    return {head, next, at};
}

// Eight bytes with A-Z lowered at once; bytes from 0x80 up are left alone.
quint64 foldWord(quint64 word) {
    constexpr quint64 ones = 0x0101010101010101ULL;
    const quint64 low = word & (0x7F * ones);
    const quint64 fromA = low + (0x80 - 'A') * ones;
    const quint64 pastZ = low + (0x80 - 'Z' - 1) * ones;
    const quint64 upper = fromA & ~pastZ & ~word & (0x80 * ones);
    return word | (upper >> 2);
}

quint64 loadWord(const char *p) {
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Compares two foldable names as their lower-cased UTF-16 texts, unit by unit; a name that is
// the start of the other comes first. Their first `from` bytes are known to be the same.
int compareFolded(QByteArrayView a, QByteArrayView b, qsizetype from) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = from;
    while (i + 8 <= n) {
        const quint64 x = foldWord(loadWord(a.data() + i));
        const quint64 y = foldWord(loadWord(b.data() + i));
        if (x != y) {
            // The first byte in memory order that differs.
            const quint64 diff = x ^ y;
            i += (std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                             : std::countl_zero(diff)) /
                 8;
            break;
        }
        i += 8;
    }
    while (i < n && foldByte(a[i]) == foldByte(b[i]))
        ++i;
    if (i == n)
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    const uchar x = foldByte(a[i]);
    const uchar y = foldByte(b[i]);
    if (x < 0x80 && y < 0x80)
        return x < y ? -1 : 1;
    // UTF-8 orders by code point, which UTF-16 units do not above U+FFFF: the two code points
    // that differ are compared as UTF-16 units.
    qsizetype start = i;
    while (start > 0 && (uchar(a[start]) & 0xC0) == 0x80)
        --start;
    int length = 1;
    const auto ua = utf16Units(decodeAt(a, start, length));
    const auto ub = utf16Units(decodeAt(b, start, length));
    if (ua != ub)
        return ua < ub ? -1 : 1;
    return x < y ? -1 : 1;
}

// Whether the foldable name holds `needle`, lower-cased UTF-8 that is not empty. The places
// where its first byte may start are found eight bytes at a time.
bool holdsFolded(QByteArrayView name, QByteArrayView needle) {
    const qsizetype m = needle.size();
    if (m > name.size())
        return false;
    constexpr quint64 ones = 0x0101010101010101ULL;
    const uchar first = uchar(needle[0]);
    const quint64 pattern = ones * first;
    const char *const p = name.data();
    const qsizetype lastStart = name.size() - m;
    for (qsizetype at = 0; at <= lastStart; at += 8) {
        quint64 word;
        if (name.size() - at >= 8) {
            word = qFromLittleEndian<quint64>(p + at);
        } else {
            uchar tail[8] = {};
            std::memcpy(tail, p + at, size_t(name.size() - at));
            word = qFromLittleEndian<quint64>(tail);
        }
        const quint64 x = foldWord(word) ^ pattern;
        // A set high bit marks a byte that may be `first`; each is checked in full.
        quint64 marks = (x - ones) & ~x & (0x80 * ones);
        while (marks) {
            const qsizetype start = at + std::countr_zero(marks) / 8;
            if (start > lastStart)
                break;
            qsizetype k = 0;
            while (k < m && foldByte(p[start + k]) == uchar(needle[k]))
                ++k;
            if (k == m)
                return true;
            marks &= marks - 1;
        }
    }
    return false;
}

// Sorts by the upper 32 bits, smallest first, keeping the order of equal ones: eleven bits
// at a time from the lowest, skipping the bits that every item shares.
void sortByHighHalf(std::vector<quint64> &items) {
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t(1) << kBits;
    constexpr int kPasses = 3;
    const size_t n = items.size();
    if (n < 2)
        return;
    std::vector<quint32> counts(kPasses * kBuckets, 0);
    const auto digit = [](quint64 item, int pass) {
        return size_t((item >> (32 + pass * kBits)) & (kBuckets - 1));
    };
    for (const quint64 item : items) {
        for (int pass = 0; pass < kPasses; ++pass)
            ++counts[size_t(pass) * kBuckets + digit(item, pass)];
    }
    std::vector<quint64> spare(n);
    for (int pass = 0; pass < kPasses; ++pass) {
        quint32 *count = counts.data() + size_t(pass) * kBuckets;
        if (count[digit(items[0], pass)] == n)
            continue;
        quint32 next = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            const quint32 here = count[b];
            count[b] = next;
            next += here;
        }
        for (const quint64 item : items)
            spare[count[digit(item, pass)]++] = item;
        items.swap(spare);
    }
}

// A number's place in the order of numbers as an unsigned integer: negative ones below positive
// ones, each in its own order.
quint64 orderKey(double value) {
    if (std::isnan(value) || value == 0)
        value = 0; // -0 sorts as 0
    const auto bits = std::bit_cast<quint64>(value);
    return (bits >> 63) != 0 ? ~bits : bits | (quint64(1) << 63);
}

// The indexes in `keys` by key, largest first, and in index order among equal keys: two
// stable passes, the lower half of each key first.
std::vector<quint32> largestFirst(const std::vector<quint64> &keys) {
    const size_t n = keys.size();
    std::vector<quint64> items(n);
    for (size_t i = 0; i < n; ++i)
        items[i] = (quint64(quint32(~keys[i])) << 32) | quint32(i);
    sortByHighHalf(items);
    for (quint64 &item : items) {
        const auto index = quint32(item);
        item = ((~keys[index]) & 0xFFFFFFFF00000000ULL) | index;
    }
    sortByHighHalf(items);
    std::vector<quint32> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = quint32(items[i]);
    return out;
}

// Bytes of a name as the record holds them; empty when it has none.
QByteArrayView recordName(const ContentItem &item) {
    const std::optional<RecordValue> value = item.find(key::name);
    if (value && (value->type == ValueType::String || value->type == ValueType::Number))
        return value->bytes;
    return QByteArrayView();
}

// Walks the items in order, giving each one's foldable name.
class NameWalk {
public:
    explicit NameWalk(const SectionKeys &keys)
        : m_keys(keys), m_copied(keys.copiedNames()), m_items(keys.items().constData()) {}
    QByteArrayView at(quint32 index) {
        while (m_next < m_copied.size() && m_copied[m_next] < index)
            ++m_next;
        if (m_next < m_copied.size() && m_copied[m_next] == index)
            return m_keys.copiedName(m_next);
        return recordName(m_items[index]);
    }

private:
    const SectionKeys &m_keys;
    const std::vector<quint32> &m_copied;
    const ContentItem *m_items;
    size_t m_next = 0;
};

} // namespace

double numberField(const Record &record, quint16 keyId) {
    const std::optional<RecordValue> value = record.find(keyId);
    if (!value)
        return 0;
    if (value->type == ValueType::String || value->type == ValueType::Number)
        return parseNumber(value->bytes);
    return 0;
}

SectionKeys::SectionKeys(QList<ContentItem> items) : m_items(std::move(items)) {}

void SectionKeys::numberCategories() const {
    std::call_once(m_categoryOnce, [this] {
        m_category.resize(size_t(m_items.size()));
        QHash<QByteArray, quint32> seen;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            // Ids compare as text: the number 5 and the string "5" are one category.
            const std::optional<RecordValue> value = m_items[i].find(key::category_id);
            QByteArray id;
            if (value && (value->type == ValueType::String || value->type == ValueType::Number))
                id = QByteArray::fromRawData(value->bytes.data(), value->bytes.size());
            else if (value)
                id = value->text().toUtf8();
            auto it = seen.constFind(id);
            if (it == seen.cend()) {
                const quint32 ordinal = quint32(m_categoryOrdinals.size());
                it = seen.insert(QByteArray(id.constData(), id.size()), ordinal);
                m_categoryOrdinals.insert(QString::fromUtf8(id), ordinal);
            }
            m_category[size_t(i)] = quint16(std::min<quint32>(*it, kManyCategories));
        }
    });
}

quint32 SectionKeys::categoryOfMany(quint32 index) const {
    return m_categoryOrdinals.value(m_items[qsizetype(index)].text(key::category_id),
                                    kManyCategories);
}

quint32 SectionKeys::categoryCount() const {
    numberCategories();
    return quint32(m_categoryOrdinals.size());
}

void SectionKeys::prepare() const {
    numberCategories();
    copyNames();
}

void SectionKeys::copyNames() const {
    std::call_once(m_copyOnce, [this] {
        QByteArray text;
        std::vector<quint32> copied;
        std::vector<quint32> starts;
        const auto keep = [&](quint32 index, const QByteArray &lowered) {
            copied.push_back(index);
            starts.push_back(quint32(text.size()));
            text += lowered;
        };
        for (quint32 i = 0; i < size(); ++i) {
            const std::optional<RecordValue> value = m_items[qsizetype(i)].find(key::name);
            // No name, a number or plain ASCII: the bytes with A-Z lowered are the text.
            if (!value || value->type == ValueType::Number ||
                (value->type == ValueType::String && isAscii(value->bytes)))
                continue;
            if (value->type != ValueType::String) {
                keep(i, value->text().toLower().toUtf8());
                continue;
            }
            // Most other names are lower case already or have no case (Arabic); the rest,
            // and bytes that are not valid UTF-8, keep a lower-cased copy.
            const QByteArray lowered = utf8Text(value->bytes).toLower().toUtf8();
            if (!foldsTo(value->bytes, lowered))
                keep(i, lowered);
        }
        starts.push_back(quint32(text.size()));
        text.squeeze();
        copied.shrink_to_fit();
        starts.shrink_to_fit();
        m_copied = std::move(copied);
        m_copyStart = std::move(starts);
        m_copyText = std::move(text);
    });
}

const std::vector<quint32> &SectionKeys::copiedNames() const {
    copyNames();
    return m_copied;
}

QByteArrayView SectionKeys::foldableName(quint32 index) const {
    copyNames();
    const auto it = std::lower_bound(m_copied.begin(), m_copied.end(), index);
    if (it == m_copied.end() || *it != index)
        return recordName(m_items[qsizetype(index)]);
    return copiedName(size_t(it - m_copied.begin()));
}

QByteArrayView SectionKeys::copiedName(size_t k) const {
    return QByteArrayView(m_copyText.constData() + m_copyStart[k],
                          m_copyStart[k + 1] - m_copyStart[k]);
}

std::optional<quint32> SectionKeys::categoryOrdinal(const QString &categoryId) const {
    numberCategories();
    const auto it = m_categoryOrdinals.constFind(categoryId);
    if (it == m_categoryOrdinals.cend())
        return std::nullopt;
    return *it;
}

const std::vector<quint32> &SectionKeys::order(SortMode mode) const {
    static const std::vector<quint32> none;
    switch (mode) {
    case SortMode::number:
        return none;
    case SortMode::az:
    case SortMode::za:
        std::call_once(m_azOnce, [this] {
            // Names are mostly told apart by their first eight units, compared as two
            // integers; only names that share them are compared in full.
            struct Key {
                quint64 head;
                quint64 next;
                const char *text;
                quint32 length;
                // Bytes of the name that the two integers stand for.
                quint16 skip;
                quint32 index;
            };
            std::vector<Key> keys(size_t(m_items.size()));
            NameWalk names(*this);
            for (quint32 i = 0; i < keys.size(); ++i) {
                const QByteArrayView name = names.at(i);
                const Prefix prefix = prefixOf(name);
                keys[i] = {prefix.head,          prefix.next,           name.data(),
                           quint32(name.size()), quint16(prefix.bytes), i};
            }
            // Equal integers stand for the same first units, written in the same bytes.
            const auto compare = [](const Key &a, const Key &b) {
                if (a.head != b.head)
                    return a.head < b.head ? -1 : 1;
                if (a.next != b.next)
                    return a.next < b.next ? -1 : 1;
                return compareFolded(QByteArrayView(a.text, a.length),
                                     QByteArrayView(b.text, b.length), std::min(a.skip, b.skip));
            };
            // Equal names keep the library's order, in both directions.
            std::sort(keys.begin(), keys.end(), [&compare](const Key &a, const Key &b) {
                const int c = compare(a, b);
                return c != 0 ? c < 0 : a.index < b.index;
            });
            const size_t n = keys.size();
            m_az.resize(n);
            m_za.resize(n);
            for (size_t i = 0; i < n; ++i)
                m_az[i] = keys[i].index;
            // Z-A takes the runs of equal names from the last, each run in the library's order.
            size_t out = 0;
            for (size_t end = n; end > 0;) {
                size_t begin = end - 1;
                while (begin > 0 && compare(keys[begin - 1], keys[begin]) == 0)
                    --begin;
                for (size_t i = begin; i < end; ++i)
                    m_za[out++] = keys[i].index;
                end = begin;
            }
        });
        return mode == SortMode::az ? m_az : m_za;
    case SortMode::rating:
    case SortMode::added: {
        const bool rating = mode == SortMode::rating;
        std::once_flag &once = rating ? m_ratingOnce : m_addedOnce;
        std::vector<quint32> &target = rating ? m_rating : m_added;
        std::call_once(once, [this, &target, rating] {
            const quint16 field = rating ? key::rating : key::added;
            std::vector<quint64> keys(size_t(m_items.size()));
            for (quint32 i = 0; i < keys.size(); ++i)
                keys[i] = orderKey(numberField(m_items[qsizetype(i)], field));
            target = largestFirst(keys);
        });
        return target;
    }
    }
    return none;
}

qsizetype SectionKeys::indexBytes() const {
    const auto bytes = [](const std::vector<quint32> &v) { return qsizetype(v.capacity() * 4); };
    return qsizetype(m_category.capacity() * 2) + bytes(m_az) + bytes(m_za) + bytes(m_rating) +
           bytes(m_added);
}

qsizetype SectionKeys::textBytes() const {
    return qsizetype((m_copied.capacity() + m_copyStart.capacity()) * 4) + m_copyText.capacity();
}

namespace {

constexpr quint32 kCheckEvery = 16384;

bool isCancelled(const std::atomic<bool> *cancelled) {
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

} // namespace

std::optional<std::vector<quint32>> listRows(const SectionKeys &keys, const RowQuery &query,
                                             const std::atomic<bool> *cancelled) {
    const quint32 n = keys.size();
    std::optional<quint32> wanted;
    if (query.category) {
        wanted = keys.categoryOrdinal(*query.category);
        if (!wanted)
            return std::vector<quint32>();
    }
    std::vector<bool> hidden;
    bool anyHidden = false;
    for (const QString &id : query.hiddenCategories) {
        if (const auto ordinal = keys.categoryOrdinal(id)) {
            hidden.resize(keys.categoryCount(), false);
            hidden[*ordinal] = true;
            anyHidden = true;
        }
    }
    const QString lowered = query.search.toLower();
    const bool searching = !lowered.isEmpty();

    // Every item: the library's order, or a sorted order as it is kept.
    if (!wanted && !query.archiveOnly && !anyHidden && !searching) {
        if (query.sort == SortMode::number) {
            std::vector<quint32> all(n);
            std::iota(all.begin(), all.end(), 0u);
            return all;
        }
        const std::vector<quint32> &order = keys.order(query.sort);
        if (isCancelled(cancelled))
            return std::nullopt;
        return order;
    }

    // A search text with a lone surrogate can match half of a pair, which UTF-8 cannot show:
    // such a search compares UTF-16 texts.
    const bool wholeUnits = lowered.isValidUtf16();
    const QByteArray needle = lowered.toUtf8();
    QByteArray folded;
    const auto nameHolds = [&](QByteArrayView name) {
        if (wholeUnits)
            return holdsFolded(name, needle);
        folded.resize(name.size());
        for (qsizetype k = 0; k < name.size(); ++k)
            folded[k] = char(foldByte(name[k]));
        return utf8Text(folded).contains(lowered);
    };

    const bool inOrder = query.sort == SortMode::number;
    std::vector<quint32> rows;
    // The first letters of a search keep most items.
    rows.reserve(n);
    // For a sorted list: which items are kept, then listed in the order's sequence.
    std::vector<quint8> keep(inOrder ? 0 : n, 0);
    const ContentItem *items = keys.items().constData();
    NameWalk names(keys);
    // Items are taken a block at a time: the names of a block are looked up before any is
    // searched, so that the processor fetches their records side by side.
    constexpr quint32 kBlock = 32;
    static_assert(kCheckEvery % kBlock == 0);
    quint32 passed[kBlock];
    QByteArrayView blockNames[kBlock];
    for (quint32 base = 0; base < n; base += kBlock) {
        if (base % kCheckEvery == 0 && isCancelled(cancelled))
            return std::nullopt;
        const quint32 end = std::min(n, base + kBlock);
        quint32 count = 0;
        for (quint32 i = base; i < end; ++i) {
            if (wanted && keys.categoryOf(i) != *wanted)
                continue;
            if (query.archiveOnly && !items[i].textEquals(key::tv_archive, "1"))
                continue;
            if (anyHidden && hidden[keys.categoryOf(i)])
                continue;
            passed[count++] = i;
        }
        if (searching) {
            for (quint32 k = 0; k < count; ++k) {
                blockNames[k] = names.at(passed[k]);
                // A name's end is often on the record's next cache line.
                if (!blockNames[k].isEmpty())
                    __builtin_prefetch(blockNames[k].data() + blockNames[k].size() - 1);
            }
            quint32 held = 0;
            for (quint32 k = 0; k < count; ++k) {
                if (nameHolds(blockNames[k]))
                    passed[held++] = passed[k];
            }
            count = held;
        }
        for (quint32 k = 0; k < count; ++k) {
            if (inOrder)
                rows.push_back(passed[k]);
            else
                keep[passed[k]] = 1;
        }
    }
    if (!inOrder) {
        const std::vector<quint32> &order = keys.order(query.sort);
        if (isCancelled(cancelled))
            return std::nullopt;
        for (quint32 index : order) {
            if (keep[index])
                rows.push_back(index);
        }
    }
    // A list that fills most of its room is kept as it is rather than copied.
    if (rows.size() < rows.capacity() - rows.capacity() / 4)
        rows.shrink_to_fit();
    return rows;
}

} // namespace zelto
