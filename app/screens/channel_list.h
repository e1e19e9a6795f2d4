#pragma once

#include "models/content_item.h"

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <vector>

namespace zelto {

// The channels a player zaps through, in the order the user saw them: the section's shared
// records and the rows picked from them, so that handing over a list of 300,000 copies no record.
class ChannelList {
public:
    ChannelList() = default;
    // Every item, in its own order.
    ChannelList(QList<ContentItem> items) : m_items(std::move(items)) {}
    ChannelList(QList<ContentItem> items, std::vector<quint32> rows);

    qsizetype size() const { return m_rows ? qsizetype(m_rows->size()) : m_items.size(); }
    bool isEmpty() const { return size() == 0; }
    const ContentItem &at(qsizetype index) const {
        return m_rows ? m_items.at((*m_rows)[size_t(index)]) : m_items.at(index);
    }

private:
    QList<ContentItem> m_items;
    // Shared so that copies of the list stay cheap; none means every item in order.
    std::shared_ptr<const std::vector<quint32>> m_rows;
};

// The names of a channel list for the player's side panel, read row by row as the view draws
// them rather than gathered up front.
class ChannelNamesModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ChannelNamesModel(ChannelList channels, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    ChannelList m_channels;
};

} // namespace zelto
