/*
 * Holds channels as shared records plus picked rows, and serves their names to a view on demand.
 */
#include "screens/channel_list.h"

namespace zelto {

// With rows {5, 2}, at(0) is item 5 and size() is 2; empty `rows` means no channels, not every
// item.
ChannelList::ChannelList(QList<ContentItem> items, std::vector<quint32> rows)
    : m_items(std::move(items)),
      m_rows(std::make_shared<const std::vector<quint32>>(std::move(rows))) {}

ChannelNamesModel::ChannelNamesModel(ChannelList channels, QObject *parent)
    : QAbstractListModel(parent), m_channels(std::move(channels)) {}

int ChannelNamesModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant ChannelNamesModel::data(const QModelIndex &index, int role) const {
    // Rejects rows out of range before at(), which looks up picked rows unchecked.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole)
        return {};
    return m_channels.at(index.row()).text(key::name);
}

QHash<int, QByteArray> ChannelNamesModel::roleNames() const {
    // The one role also reaches a delegate as its model data.
    return {{Qt::DisplayRole, QByteArrayLiteral("name")}};
}

} // namespace zelto
