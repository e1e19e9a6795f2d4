#pragma once

#include "models/content_item.h"
#include "models/types.h"
#include "screens/section_lists.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <memory>
#include <vector>

namespace zelto {

// The key that favourites and progress entries know an item by: the section name, ":" and the
// item's "stream_id", else "series_id", else "direct_url".
QString itemKey(Section section, const Record &item);
// The picture of an item: its "stream_icon", else its "cover", else nothing.
QString itemImage(const Record &item);

// The tiles of the section browser: a window of row numbers over a section's shared records,
// or the user's own favourites or continue-watching entries. No record is ever copied.
class ItemListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        ImageRole,
        RatingRole,
        FavoriteRole,
        ProgressRole,
        KeyRole,
    };

    explicit ItemListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Shows `rows` of the section's records.
    void setRows(Section section, std::shared_ptr<const SectionKeys> keys,
                 std::vector<quint32> rows);
    // Shows the user's own entries (favourites or continue-watching).
    void setEntries(Section section, QList<QJsonObject> entries);
    void clear();
    // The hearts follow this set of favourite keys.
    void setFavoriteKeys(QSet<QString> keys);

    Section section() const { return m_section; }
    bool isEntries() const { return !m_keys; }
    // The listed record: a library item, or an entry as stored.
    ContentItem itemAt(int row) const;
    QJsonObject entryAt(int row) const;
    // The section and item a tile stands for; for a favourite, the copy of its stored item.
    Section itemSectionAt(int row) const;
    ContentItem targetItemAt(int row) const;
    Q_INVOKABLE QString keyAt(int row) const;
    // The row of the item with `key`, looked for near `hint` first; -1 when not listed.
    Q_INVOKABLE int findNear(const QString &key, int hint) const;
    const std::vector<quint32> &rows() const { return m_rows; }
    // The section's shared records the rows point into; none while entries are shown.
    const std::shared_ptr<const SectionKeys> &keys() const { return m_keys; }
    qsizetype rowBytes() const { return qsizetype(m_rows.capacity() * sizeof(quint32)); }

Q_SIGNALS:
    void countChanged();

private:
    Section m_section = Section::live;
    std::shared_ptr<const SectionKeys> m_keys;
    std::vector<quint32> m_rows;
    QList<QJsonObject> m_entries;
    QSet<QString> m_favorites;
};

} // namespace zelto
