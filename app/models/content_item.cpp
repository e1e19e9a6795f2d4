/*
 * Turns JSON into content items and categories by letting Record parse it and wrapping the result;
 * text that Record rejects gives nullopt.
 */
#include "models/content_item.h"

namespace zelto {

std::optional<ContentItem> ContentItem::fromJson(QByteArrayView json) {
    auto record = Record::fromJson(json);
    if (!record)
        return std::nullopt;
    return ContentItem(std::move(*record));
}

Category::Category(const QString &id, const QString &name) {
    RecordBuilder b;
    b.addString(key::category_id, id.toUtf8());
    b.addString(key::category_name, name.toUtf8());
    // The builder yields a plain Record, so it is assigned to the base part of this category.
    static_cast<Record &>(*this) = b.take();
}

std::optional<Category> Category::fromJson(QByteArrayView json) {
    auto record = Record::fromJson(json);
    if (!record)
        return std::nullopt;
    return Category(std::move(*record));
}

} // namespace zelto
