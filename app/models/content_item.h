#pragma once

#include "models/record.h"

#include <QList>
#include <QMetaType>

namespace zelto {

// One entry of a content list: a live channel, a movie, a series or an episode, with the
// panel protocol's field names whatever the source.
class ContentItem : public Record {
public:
    ContentItem() = default;
    ContentItem(Record record) : Record(std::move(record)) {}

    static std::optional<ContentItem> fromJson(QByteArrayView json);
};

// A category of a section; only "category_id" and "category_name" are kept.
class Category : public Record {
public:
    Category() = default;
    Category(Record record) : Record(std::move(record)) {}
    Category(const QString &id, const QString &name);

    QString id() const { return text(key::category_id); }
    QString name() const { return text(key::category_name); }

    static std::optional<Category> fromJson(QByteArrayView json);
};

// One programme of a channel's guide, as the panel sent it with its title and description
// decoded.
class GuideEntry : public Record {
public:
    GuideEntry() = default;
    GuideEntry(Record record) : Record(std::move(record)) {}
};

} // namespace zelto

// Each is one implicitly shared byte block, which lists may move in memory as raw bytes: a
// list of hundreds of thousands grows in place rather than by copying every element.
Q_DECLARE_TYPEINFO(zelto::ContentItem, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zelto::Category, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zelto::GuideEntry, Q_RELOCATABLE_TYPE);

namespace zelto {

// The episodes of one season of a series, in the source's order.
struct Season {
    QString key;
    QList<ContentItem> episodes;

    friend bool operator==(const Season &, const Season &) = default;
};

// Seasons in order of first appearance.
using Seasons = QList<Season>;

// The key that progress and continue-watching entries know an episode by.
inline QString episodeKey(const QString &episodeId) {
    return QStringLiteral("ep:") + episodeId;
}

} // namespace zelto

Q_DECLARE_METATYPE(zelto::ContentItem)
Q_DECLARE_METATYPE(zelto::Category)
Q_DECLARE_METATYPE(zelto::GuideEntry)
