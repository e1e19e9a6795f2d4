#include "screens/section_lists.h"

#include <QStringMatcher>

#include <algorithm>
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
        return QStringLiteral("Order by number");
    case SortMode::az:
        return QStringLiteral("Name A-Z");
    case SortMode::za:
        return QStringLiteral("Name Z-A");
    case SortMode::rating:
        return QStringLiteral("Top rated");
    case SortMode::added:
        return QStringLiteral("Recently added");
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

// The first four UTF-16 units of a name packed so that integer order is text order; names that
// share them are compared in full.
quint64 prefixOf(QStringView name) {
    quint64 prefix = 0;
    for (int i = 0; i < 4; ++i)
        prefix = (prefix << 16) | (i < name.size() ? name[i].unicode() : 0u);
    return prefix;
}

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
    foldNames();
}

void SectionKeys::foldNames() const {
    std::call_once(m_foldOnce, [this] {
        const qsizetype n = m_items.size();
        m_nameStart.resize(size_t(n) + 1);
        QString out;
        out.reserve(n * 24);
        for (qsizetype i = 0; i < n; ++i) {
            m_nameStart[size_t(i)] = quint32(out.size());
            const std::optional<RecordValue> value = m_items[i].find(key::name);
            if (value && value->type == ValueType::String) {
                const QByteArrayView bytes = value->bytes;
                // Plain ASCII names, by far the most common, are lower-cased byte by byte.
                const bool ascii =
                    std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
                if (ascii) {
                    const qsizetype at = out.size();
                    out.resize(at + bytes.size());
                    QChar *dst = out.data() + at;
                    for (qsizetype k = 0; k < bytes.size(); ++k) {
                        const char c = bytes[k];
                        dst[k] = QChar(uchar(c >= 'A' && c <= 'Z' ? c + 32 : c));
                    }
                } else {
                    out += QString::fromUtf8(bytes).toLower();
                }
            } else {
                out += m_items[i].text(key::name).toLower();
            }
        }
        m_nameStart[size_t(n)] = quint32(out.size());
        out.squeeze();
        m_folded = std::move(out);
    });
}

const QString &SectionKeys::folded() const {
    foldNames();
    return m_folded;
}

QStringView SectionKeys::foldedName(quint32 index) const {
    foldNames();
    return QStringView(m_folded).mid(m_nameStart[index],
                                     m_nameStart[index + 1] - m_nameStart[index]);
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
            foldNames();
            // Names are mostly told apart by their first eight units, compared as two
            // integers; only names that share them are compared in full.
            struct Key {
                quint64 head;
                quint64 next;
                quint32 index;
            };
            const QChar *text = m_folded.constData();
            const quint32 *start = m_nameStart.data();
            std::vector<Key> keys(size_t(m_items.size()));
            for (quint32 i = 0; i < keys.size(); ++i) {
                const QStringView name(text + start[i], start[i + 1] - start[i]);
                keys[i] = {prefixOf(name), prefixOf(name.size() > 4 ? name.mid(4) : QStringView()),
                           i};
            }
            std::sort(keys.begin(), keys.end(), [text, start](const Key &a, const Key &b) {
                if (a.head != b.head)
                    return a.head < b.head;
                if (a.next != b.next)
                    return a.next < b.next;
                const QStringView x(text + start[a.index], start[a.index + 1] - start[a.index]);
                const QStringView y(text + start[b.index], start[b.index + 1] - start[b.index]);
                return x.compare(y) < 0;
            });
            m_az.resize(keys.size());
            for (size_t i = 0; i < keys.size(); ++i)
                m_az[i] = keys[i].index;
        });
        return m_az;
    case SortMode::rating:
    case SortMode::added: {
        const bool rating = mode == SortMode::rating;
        std::once_flag &once = rating ? m_ratingOnce : m_addedOnce;
        std::vector<quint32> &target = rating ? m_rating : m_added;
        std::call_once(once, [this, &target, rating] {
            const quint16 field = rating ? key::rating : key::added;
            const size_t n = size_t(m_items.size());
            std::vector<double> values(n);
            for (size_t i = 0; i < n; ++i)
                values[i] = numberField(m_items[qsizetype(i)], field);
            target.resize(n);
            // Whole numbers, or numbers with one or two decimals, that fit in 32 bits once
            // scaled (timestamps, ratings) sort as single integers with their index below.
            for (const double scale : {1.0, 10.0, 100.0}) {
                const bool packable = std::all_of(values.begin(), values.end(), [scale](double v) {
                    const double scaled = v * scale;
                    return scaled >= 0 && scaled < 4294967296.0 &&
                           std::abs(scaled - std::round(scaled)) < 1e-6;
                });
                if (!packable)
                    continue;
                std::vector<quint64> keys(n);
                for (size_t i = 0; i < n; ++i)
                    keys[i] = (quint64(std::llround(values[i] * scale)) << 32) | quint32(i);
                std::sort(keys.begin(), keys.end(), std::greater<>());
                for (size_t i = 0; i < n; ++i)
                    target[i] = quint32(keys[i]);
                return;
            }
            struct Key {
                double value;
                quint32 index;
            };
            std::vector<Key> keys(n);
            for (quint32 i = 0; i < n; ++i)
                keys[i] = {values[i], i};
            std::sort(keys.begin(), keys.end(),
                      [](const Key &a, const Key &b) { return a.value > b.value; });
            for (size_t i = 0; i < n; ++i)
                target[i] = keys[i].index;
        });
        return target;
    }
    }
    return none;
}

qsizetype SectionKeys::indexBytes() const {
    const auto bytes = [](const std::vector<quint32> &v) { return qsizetype(v.capacity() * 4); };
    return qsizetype(m_category.capacity() * 2) + bytes(m_nameStart) + bytes(m_az) +
           bytes(m_rating) + bytes(m_added);
}

qsizetype SectionKeys::textBytes() const {
    return m_folded.capacity() * 2;
}

namespace {

constexpr quint32 kCheckEvery = 16384;

bool isCancelled(const std::atomic<bool> *cancelled) {
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// Marks the items whose folded name holds `needle`, searching the joined names in one pass;
// a hit that runs over the end of a name is no hit.
bool markMatches(const SectionKeys &keys, const QString &needle, std::vector<quint8> &keep,
                 const std::atomic<bool> *cancelled) {
    const QString &text = keys.folded();
    const QStringView all(text);
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    const quint32 n = keys.size();
    const qsizetype length = needle.size();
    qsizetype from = 0;
    quint32 item = 0;
    quint32 steps = 0;
    while (from <= all.size() - length) {
        const qsizetype at = matcher.indexIn(all, from);
        if (at < 0)
            break;
        // The item holding the hit: names are in order, so walk forward from the last one.
        while (item + 1 < n && keys.nameStart(item + 1) <= quint32(at))
            ++item;
        const qsizetype end = keys.nameStart(item + 1);
        if (at + length <= end) {
            keep[item] |= 2;
            from = end;
        } else {
            from = at + 1;
        }
        if (++steps % 1024 == 0 && isCancelled(cancelled))
            return false;
    }
    return true;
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
    const QString needle = query.search.toLower();
    const bool searching = !needle.isEmpty();

    // The usual first look at a section: every item in the library's order.
    if (!wanted && !query.archiveOnly && !anyHidden && !searching &&
        query.sort == SortMode::number) {
        std::vector<quint32> all(n);
        std::iota(all.begin(), all.end(), 0u);
        return all;
    }

    // Bit 1: passes category, archive and lock tests; bit 2: matches the search.
    std::vector<quint8> keep(n, 0);
    const ContentItem *items = keys.items().constData();
    for (quint32 i = 0; i < n; ++i) {
        if (wanted && keys.categoryOf(i) != *wanted)
            continue;
        if (query.archiveOnly && !items[i].textEquals(key::tv_archive, "1"))
            continue;
        if (anyHidden && hidden[keys.categoryOf(i)])
            continue;
        keep[i] = 1;
        if (i % kCheckEvery == 0 && isCancelled(cancelled))
            return std::nullopt;
    }
    quint8 required = 1;
    if (searching) {
        if (!markMatches(keys, needle, keep, cancelled))
            return std::nullopt;
        required = 3;
    }

    std::vector<quint32> rows;
    const std::vector<quint32> &order = keys.order(query.sort);
    if (isCancelled(cancelled))
        return std::nullopt;
    if (query.sort == SortMode::number) {
        for (quint32 i = 0; i < n; ++i) {
            if (keep[i] == required)
                rows.push_back(i);
        }
    } else if (query.sort == SortMode::za) {
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (keep[*it] == required)
                rows.push_back(*it);
        }
    } else {
        for (quint32 index : order) {
            if (keep[index] == required)
                rows.push_back(index);
        }
    }
    rows.shrink_to_fit();
    return rows;
}

} // namespace zelto
