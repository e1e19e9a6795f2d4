/*
 * Serves one flat list of tiles from either of two stores: row numbers into a section's shared
 * records, or JSON entries held here. Whether m_keys is set decides the store, and setRows and
 * setEntries swap both stores inside a model reset so that a view never sees a mixture. Keys made
 * from section and item link tiles to the favourite set and let a row be found again after the
 * list changes.
 */
#include "screens/item_list_model.h"

#include <QJsonValue>

#include <algorithm>

namespace zelto {

// Presence decides, not content: a "stream_id" that exists but is empty still wins over
// "series_id". The section name keeps equal ids in different sections apart.
QString itemKey(Section section, const Record &item) {
    QString id;
    if (item.contains(u"stream_id"))
        id = item.text(key::stream_id);
    else if (item.contains(u"series_id"))
        id = item.text(key::series_id);
    else
        id = item.text(key::direct_url);
    return sectionName(section) + QLatin1Char(':') + id;
}

QString itemImage(const Record &item) {
    if (item.contains(u"stream_icon"))
        return item.text(key::stream_icon);
    if (item.contains(u"cover"))
        return item.text(key::cover);
    return QString();
}

ItemListModel::ItemListModel(QObject *parent) : QAbstractListModel(parent) {}

// A flat list has no children, so a valid parent must report zero rows.
int ItemListModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return m_keys ? int(m_rows.size()) : int(m_entries.size());
}

QHash<int, QByteArray> ItemListModel::roleNames() const {
    return {{NameRole, "name"},         {ImageRole, "image"},       {RatingRole, "rating"},
            {FavoriteRole, "favorite"}, {ProgressRole, "progress"}, {KeyRole, "itemKey"}};
}

void ItemListModel::setRows(Section section, std::shared_ptr<const SectionKeys> keys,
                            std::vector<quint32> rows) {
    // Taken before the stores change, so that countChanged is sent only when the number of rows
    // differs.
    const int before = rowCount();
    beginResetModel();
    m_section = section;
    // Must not be null, or the model would read as an empty entry list. The row numbers must be
    // valid indexes into its items, as they are not checked here.
    m_keys = std::move(keys);
    m_rows = std::move(rows);
    m_entries.clear();
    endResetModel();
    if (before != rowCount())
        Q_EMIT countChanged();
}

void ItemListModel::setEntries(Section section, QList<QJsonObject> entries) {
    const int before = rowCount();
    beginResetModel();
    m_section = section;
    m_keys.reset();
    m_rows = {};
    m_entries = std::move(entries);
    endResetModel();
    if (before != rowCount())
        Q_EMIT countChanged();
}

void ItemListModel::clear() {
    // Leaves the model in entry mode with the section unchanged, and releases its share of the
    // records.
    setEntries(m_section, {});
}

void ItemListModel::setFavoriteKeys(QSet<QString> keys) {
    if (keys == m_favorites)
        return;
    m_favorites = std::move(keys);
    // Only the heart role is announced, so views keep their rows and other values.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {FavoriteRole});
}

ContentItem ItemListModel::itemAt(int row) const {
    if (row < 0 || row >= rowCount())
        return ContentItem();
    // A row is looked up in two steps: with m_rows {7, 2}, row 1 is record 2.
    if (m_keys)
        return m_keys->items()[qsizetype(m_rows[size_t(row)])];
    return ContentItem(Record::fromJsonObject(m_entries[row]));
}

QJsonObject ItemListModel::entryAt(int row) const {
    if (m_keys || row < 0 || row >= rowCount())
        return QJsonObject();
    return m_entries[row];
}

Section ItemListModel::itemSectionAt(int row) const {
    // Favourites mix sections, so each entry stores its own; a missing or unknown name falls back
    // to live.
    if (m_section == Section::favorites) {
        const QString name = entryAt(row).value(QLatin1String("section")).toString();
        return sectionFromName(name).value_or(Section::live);
    }
    return m_section;
}

ContentItem ItemListModel::targetItemAt(int row) const {
    if (m_section == Section::favorites) {
        const QJsonValue item = entryAt(row).value(QLatin1String("item"));
        return ContentItem(Record::fromJsonObject(item.toObject()));
    }
    return itemAt(row);
}

QString ItemListModel::keyAt(int row) const {
    if (row < 0 || row >= rowCount())
        return QString();
    // Continue-watching entries carry their key ready-made. Other keys are built from the item,
    // and a favourite uses its stored section, not "favourites", so it matches the same item's
    // library tile.
    if (m_section == Section::recent)
        return entryAt(row).value(QLatin1String("key")).toString();
    return itemKey(itemSectionAt(row), targetItemAt(row));
}

int ItemListModel::findNear(const QString &key, int hint) const {
    const int n = rowCount();
    if (key.isEmpty() || n == 0)
        return -1;
    // A hint from a longer list lands on the last row. The early return above guarantees n - 1 is
    // not negative, which clamp needs.
    hint = std::clamp(hint, 0, n - 1);
    // A refresh rarely moves an item far, so its old neighbourhood is searched first.
    constexpr int kNear = 500;
    // Searches outwards, later row first: a hint of 10 tries 10, 11, 9, 12, 8.
    for (int d = 0; d <= kNear; ++d) {
        if (hint + d < n && keyAt(hint + d) == key)
            return hint + d;
        if (d > 0 && hint - d >= 0 && keyAt(hint - d) == key)
            return hint - d;
    }
    return -1;
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = index.row();
    if (m_keys) {
        const ContentItem &item = m_keys->items()[qsizetype(m_rows[size_t(row)])];
        switch (role) {
        case NameRole:
            return item.text(key::name);
        case ImageRole:
            return itemImage(item);
        case RatingRole: {
            const double rating = numberField(item, key::rating);
            // A rating of 8.46 shows as "8.5"; zero or less shows nothing.
            return rating > 0 ? QString::number(rating, 'f', 1) : QString();
        }
        case FavoriteRole:
            return m_favorites.contains(itemKey(m_section, item));
        case ProgressRole:
            // A negative value means the tile has no progress, as distinct from 0 for not yet
            // begun.
            return -1.0;
        case KeyRole:
            return itemKey(m_section, item);
        default:
            return QVariant();
        }
    }
    const QJsonObject &entry = m_entries[row];
    switch (role) {
    case NameRole:
        return entry.value(QLatin1String("name")).toVariant().toString();
    case ImageRole:
        return itemImage(Record::fromJsonObject(entry));
    case RatingRole:
        return QString();
    case FavoriteRole:
        return m_section == Section::favorites && m_favorites.contains(keyAt(row));
    case ProgressRole: {
        if (m_section != Section::recent)
            return -1.0;
        const double dur = entry.value(QLatin1String("dur")).toDouble();
        // A missing duration reads as 0 and must not be divided by.
        if (!(dur > 0))
            return -1.0;
        // For example, 30 of 120 gives 0.25, and a position past the end gives 1.
        return std::clamp(entry.value(QLatin1String("pos")).toDouble() / dur, 0.0, 1.0);
    }
    case KeyRole:
        return keyAt(row);
    default:
        return QVariant();
    }
}

} // namespace zelto
