// The panel's streaming list reader: the whole answer at once and the same answer in pieces
// must give the same items, and must agree on whether the answer is a list at all. When the
// answer starts with a well-formed JSON array, the items are the slim readings of exactly the
// objects that are elements of that array: nothing nested deeper, inside a string or after it.

#include "fuzz_support.h"
#include "services/xtream.h"

#include <QJsonDocument>

using namespace zelto;

namespace {

// The compact text of the JSON array the answer starts with, when it starts with one.
std::optional<QByteArray> leadingArray(QByteArrayView text) {
    auto value = parseJsonValue(text);
    if (!value) {
        // Qt's reader says where a well-formed value ends and something else follows.
        QJsonParseError error{};
        QJsonDocument::fromJson(text.toByteArray(), &error);
        if (error.error != QJsonParseError::GarbageAtEnd)
            return std::nullopt;
        value = parseJsonValue(text.first(error.offset));
    }
    if (!value || value->first != ValueType::Json || !value->second.startsWith('['))
        return std::nullopt;
    return value->second;
}

QList<ContentItem> objectElements(const QByteArray &array) {
    QList<ContentItem> out;
    for (const auto &[type, element] : jsonArrayElements(array)) {
        if (type != ValueType::Json || !element.startsWith('{'))
            continue;
        if (auto record = parseJsonObject(element, ParseMode::Slim))
            out.append(ContentItem(std::move(*record)));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::Cut input = fuzz::cut(fuzz::bytes(data, size));
    // The download refuses text that is not UTF-8 before the reader sees it.
    if (!isValidUtf8(input.text))
        return -1;

    XtreamListReader once;
    const fuzz::ExactCopy whole(input.text);
    const bool wholeIsList = input.text.isEmpty() || once.feed(whole.view());

    XtreamListReader pieces;
    bool piecesAreList = true;
    fuzz::feedInPieces(input.text, input.plan, [&](QByteArrayView piece) {
        piecesAreList = pieces.feed(piece);
        return piecesAreList;
    });

    if (wholeIsList != piecesAreList)
        fuzz::mismatch("a list: whole answer vs pieces", wholeIsList ? "yes" : "no",
                       piecesAreList ? "yes" : "no");
    const QList<ContentItem> items = once.takeItems();
    fuzz::expectSameList("items: whole answer vs pieces", items, pieces.takeItems());

    if (const auto array = leadingArray(input.text)) {
        const QByteArray expected = fuzz::lines(objectElements(*array));
        if (fuzz::lines(items) != expected)
            fuzz::mismatch("items vs the array's object elements", fuzz::lines(items), expected);
    }
    return 0;
}
