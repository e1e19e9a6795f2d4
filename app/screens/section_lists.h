#pragma once

#include "models/content_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zelto {

// The orders a section can be listed in; "number" keeps the library's own order.
enum class SortMode { number, az, za, rating, added };

QString sortKey(SortMode mode);
std::optional<SortMode> sortModeFromKey(const QString &key);
// The English label of the mode (a translation key).
QString sortLabel(SortMode mode);
// Every mode in the order the sort control offers them.
QList<SortMode> sortModes();

// A field read as a whole or decimal number, white space around it allowed; 0 when absent or
// anything else.
double numberField(const Record &record, quint16 keyId);

// What every filtering and sorting of one section's list needs, worked out once per list: each
// item's category as a small number, the lower-cased text of the few names whose bytes with A-Z
// lowered are not already their lower-cased text, and the sorted orders as they are first asked
// for. Every other name is searched and compared in the record's own bytes, so a section costs
// a few bytes per item beyond its records. Built and used off the UI thread; it never changes
// the shared records, and the lazily sorted orders are made once whichever thread asks first.
class SectionKeys {
public:
    explicit SectionKeys(QList<ContentItem> items);

    const QList<ContentItem> &items() const { return m_items; }
    quint32 size() const { return quint32(m_items.size()); }

    // The number standing for a category id, none when no item has it. The numbers are
    // worked out at the first call of any of these three.
    std::optional<quint32> categoryOrdinal(const QString &categoryId) const;
    quint32 categoryOf(quint32 index) const {
        const quint16 small = m_category[index];
        return small != kManyCategories ? small : categoryOfMany(index);
    }
    quint32 categoryCount() const;

    // Does the work that a first search or category pick would wait for.
    void prepare() const;

    // The UTF-8 bytes of item `index`'s name that, with A-Z lowered, are its lower-cased text.
    // Valid while this object lives.
    QByteArrayView foldableName(quint32 index) const;
    // Items whose name needed a lower-cased copy of its own, in item order.
    const std::vector<quint32> &copiedNames() const;
    // The lower-cased copy of the name of item `copiedNames()[k]`.
    QByteArrayView copiedName(size_t k) const;

    // All items in the mode's order ("number" has none: it is the identity).
    const std::vector<quint32> &order(SortMode mode) const;

    // Bytes held per section: the category numbers and the sorted orders made so far, and the
    // lower-cased copies of names.
    qsizetype indexBytes() const;
    qsizetype textBytes() const;

private:
    void copyNames() const;
    void numberCategories() const;
    // Two bytes per item hold the category; the rare list with more categories than that looks
    // the rest up by their text.
    static constexpr quint16 kManyCategories = 0xFFFF;
    quint32 categoryOfMany(quint32 index) const;

    QList<ContentItem> m_items;
    mutable std::once_flag m_categoryOnce;
    mutable std::vector<quint16> m_category;
    mutable QHash<QString, quint32> m_categoryOrdinals;

    mutable std::once_flag m_copyOnce;
    mutable std::vector<quint32> m_copied;
    // Copy k of `m_copied` is [m_copyStart[k], m_copyStart[k + 1]) of `m_copyText`.
    mutable std::vector<quint32> m_copyStart;
    mutable QByteArray m_copyText;

    mutable std::once_flag m_azOnce, m_ratingOnce, m_addedOnce;
    mutable std::vector<quint32> m_az, m_za, m_rating, m_added;
};

// One request for the listed rows of a section.
struct RowQuery {
    // None lists every category; an id no item has lists nothing.
    std::optional<QString> category;
    bool archiveOnly = false;
    // Categories whose ids are locked and hidden now.
    QStringList hiddenCategories;
    QString search;
    SortMode sort = SortMode::number;
};

// The rows of `keys` that `query` lists, in its order. Gives none when `cancelled` turned true
// on the way, which a newer request does to an older one.
std::optional<std::vector<quint32>> listRows(const SectionKeys &keys, const RowQuery &query,
                                             const std::atomic<bool> *cancelled = nullptr);

} // namespace zelto
