// The panel's whole answers: the decoder must refuse text that is not UTF-8, its compact form
// must read back unchanged, and the guide and season readings must take any shape of answer.

#include "fuzz_support.h"
#include "services/xtream.h"

using namespace zelto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::ExactCopy copy(fuzz::bytes(data, size));
    const QByteArray body = copy.view().toByteArray();
    const auto answer = XtreamAccount::_decodeBytes(body);
    if (!answer)
        return 0;
    if (!isValidUtf8(body))
        fuzz::mismatch("text that is not UTF-8 decoded", body, answer->json);
    const auto again = XtreamAccount::_decodeBytes(answer->json);
    if (!again || again->type != answer->type || again->json != answer->json)
        fuzz::mismatch("compact answer decoded again", answer->json,
                       again ? again->json : "(none)");

    for (const GuideEntry &entry : XtreamAccount::guideFrom(*answer)) {
        // The decoded title and description are stored back as text and must write as JSON.
        const auto read = parseJsonObject(entry.toJson(), ParseMode::Whole);
        if (!read || read->toJson() != entry.toJson())
            fuzz::mismatch("guide entry written and read back", entry.toJson(),
                           read ? read->toJson() : "(none)");
    }
    for (const Season &season : XtreamAccount::seasonsFrom(*answer)) {
        for (const ContentItem &episode : season.episodes)
            (void)episode.text(QStringView(u"id"));
    }
    if (answer->isArray()) {
        // A list answer that came whole also goes through the stream reader and the categories.
        XtreamListReader reader;
        reader.feed(answer->json);
        (void)XtreamAccount::categoriesFrom(reader.takeItems());
    }
    return 0;
}
