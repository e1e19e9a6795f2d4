// The JSON record parser and writer: a record written and read again must write the same text,
// every reading of an object (alone, as the first of a run, slim) must agree with the others
// and with Qt's own JSON reader, and the UTF-8 checks must agree with each other.

#include "fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

using namespace zelto;

namespace {

// Writes `record`, reads the text back and writes that again: both texts must be the same.
void expectRoundTrip(const char *what, const Record &record) {
    const QByteArray written = record.toJson();
    const auto again = parseJsonObject(written, ParseMode::Whole);
    if (!again)
        fuzz::mismatch(what, written, "(not read back)");
    const QByteArray rewritten = again->toJson();
    if (rewritten != written)
        fuzz::mismatch(what, written, rewritten);
}

void checkUtf8Checks(QByteArrayView text, QByteArrayView plan, bool valid) {
    const bool qtValid = QUtf8StringView(text.data(), text.size()).isValidUtf8();
    if (valid != qtValid)
        fuzz::mismatch("UTF-8 valid: ours vs Qt's", valid ? "yes" : "no", qtValid ? "yes" : "no");
    Utf8Validator validator;
    bool streamed = true;
    fuzz::feedInPieces(text, plan, [&](QByteArrayView piece) {
        streamed = validator.feed(piece);
        return streamed;
    });
    streamed = streamed && validator.finish();
    if (valid != streamed)
        fuzz::mismatch("UTF-8 valid: whole vs pieces", valid ? "yes" : "no",
                       streamed ? "yes" : "no");
}

void checkObject(const fuzz::ExactCopy &copy, bool valid) {
    const QByteArrayView text = copy.view();
    const auto record = parseJsonObject(text, ParseMode::Whole);
    if (!valid) {
        if (record)
            fuzz::mismatch("text that is not UTF-8 read as an object", text.toByteArray(),
                           record->toJson());
        return;
    }
    if (record) {
        expectRoundTrip("object written, read and written again", *record);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
        // Qt's reader drops a byte-order mark that starts a string, and at times text after
        // it; records keep it as the string's first character, so such texts are not compared.
        const bool markStartsString = text.toByteArray().contains("\"\xef\xbb\xbf");
        if (error.error == QJsonParseError::NoError && doc.isObject() && !markStartsString) {
            bool merged = false;
            const QJsonObject qt = fuzz::comparable(doc.object(), merged).toObject();
            if (!merged && qt != fuzz::comparable(record->toJsonObject()).toObject())
                fuzz::mismatch("object: ours vs Qt's", record->toJson(),
                               QJsonDocument(qt).toJson(QJsonDocument::Compact));
        }
    }

    // The text as the start of a run of objects: the first one handed over must be what
    // its bytes read alone give.
    std::optional<Record> first;
    qsizetype firstBytes = 0;
    const qsizetype used = parseJsonObjects(text, ParseMode::Whole, [&](Record &&r, qsizetype n) {
        first = std::move(r);
        firstBytes = n;
        return false;
    });
    if (first) {
        if (used < firstBytes || used > text.size() || text[used - 1] != '}' ||
            text[used - firstBytes] != '{')
            fuzz::mismatch("run: bytes taken", QByteArray::number(used),
                           QByteArray::number(firstBytes));
        const auto same = parseJsonObject(text.first(used), ParseMode::Whole);
        if (!same || !(*same == *first))
            fuzz::mismatch("run vs the object it took", first->toJson(),
                           same ? same->toJson() : "(none)");
    }
    if (record && text.startsWith('{') && (!first || !(*first == *record)))
        fuzz::mismatch("object vs run", record->toJson(), first ? first->toJson() : "(none)");

    if (const auto slim = parseJsonObject(text, ParseMode::Slim))
        expectRoundTrip("slim object written, read and written again", *slim);
    else if (record)
        fuzz::mismatch("read whole but not slim", record->toJson(), "(none)");
}

void checkValue(QByteArrayView text, bool valid) {
    if (!valid)
        return;
    const auto value = parseJsonValue(text);
    if (!value)
        return;
    const auto again = parseJsonValue(value->second);
    if (!again || again->first != value->first || again->second != value->second)
        fuzz::mismatch("compact value read again", value->second, again ? again->second : "(none)");
    if (value->first == ValueType::Json && value->second.startsWith('[')) {
        for (const auto &[type, element] : jsonArrayElements(value->second)) {
            const auto read = parseJsonValue(element);
            if (!read || read->first != type || read->second != element)
                fuzz::mismatch("array element read again", element, read ? read->second : "(none)");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::ExactCopy copy(fuzz::bytes(data, size));
    const bool valid = isValidUtf8(copy.view());
    // The text's own bytes say where the streamed check cuts it.
    checkUtf8Checks(copy.view(), copy.view(), valid);
    checkObject(copy, valid);
    checkValue(copy.view(), valid);
    return 0;
}
