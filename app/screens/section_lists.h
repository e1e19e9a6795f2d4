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

// What every filtering and sorting of one section's list needs, worked out once per list: the
// names lower-cased into one text, each item's category as a small number, and the sorted
// orders as they are first asked for. Built and used off the UI thread; it never changes the
// shared records, and the lazily sorted orders are made once whichever thread asks first.
class SectionKeys {
public:
    explicit SectionKeys(QList<ContentItem> items);

    const QList<ContentItem> &items() const { return m_items; }
    quint32 size() const { return quint32(m_items.size()); }

    // Lower-cased names, one after another; item i's name is [nameStart[i], nameStart[i + 1]).
    const QString &folded() const;
    QStringView foldedName(quint32 index) const;
    // Where item `index` starts in the folded text; `size()` gives the end of the last one.
    quint32 nameStart(quint32 index) const { return m_nameStart[index]; }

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

    // All items in the mode's order ("number" has none: it is the identity).
    const std::vector<quint32> &order(SortMode mode) const;

    // Bytes held by the index vectors and by the folded names.
    qsizetype indexBytes() const;
    qsizetype textBytes() const;

private:
    void foldNames() const;
    void numberCategories() const;
    // Two bytes per item hold the category; the rare list with more categories than that looks
    // the rest up by their text.
    static constexpr quint16 kManyCategories = 0xFFFF;
    quint32 categoryOfMany(quint32 index) const;

    QList<ContentItem> m_items;
    mutable std::once_flag m_categoryOnce;
    mutable std::vector<quint16> m_category;
    mutable QHash<QString, quint32> m_categoryOrdinals;

    mutable std::once_flag m_foldOnce;
    mutable QString m_folded;
    mutable std::vector<quint32> m_nameStart;

    mutable std::once_flag m_azOnce, m_ratingOnce, m_addedOnce;
    mutable std::vector<quint32> m_az, m_rating, m_added;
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
