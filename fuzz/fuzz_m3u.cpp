// The playlist reader: the whole text at once and the same text in pieces must give the same
// entries and sections, and the sections sorted while reading must be those sorted afterwards;
// the guide keys and catch-up addresses made from the entries must not fault.

#include "fuzz_support.h"
#include "services/m3u.h"

using namespace zelto;

namespace {

struct Reading {
    QList<ContentItem> entries;
    M3USections sections;
};

template <typename Feed> Reading read(Feed feedAll) {
    M3UParser parser;
    feedAll(parser);
    parser.finish();
    Reading out;
    out.entries = parser.takeEntries();
    out.sections = parser.takeSections();
    return out;
}

void expectSameSections(const char *what, const M3USections &a, const M3USections &b) {
    fuzz::expectSameList(what, a.live, b.live);
    fuzz::expectSameList(what, a.movies, b.movies);
    fuzz::expectSameList(what, a.series, b.series);
    fuzz::expectSameList(what, a.liveCategories, b.liveCategories);
    fuzz::expectSameList(what, a.vodCategories, b.vodCategories);
    fuzz::expectSameList(what, a.seriesCategories, b.seriesCategories);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::Cut input = fuzz::cut(fuzz::bytes(data, size));
    // The download refuses text that is not UTF-8 before the reader sees it.
    if (!isValidUtf8(input.text))
        return -1;

    const fuzz::ExactCopy whole(input.text);
    const Reading once = read([&](M3UParser &parser) { parser.feed(whole.view()); });
    const Reading pieces = read([&](M3UParser &parser) {
        fuzz::feedInPieces(input.text, input.plan, [&](QByteArrayView piece) {
            parser.feed(piece);
            return true;
        });
    });

    fuzz::expectSameList("entries: whole text vs pieces", once.entries, pieces.entries);
    expectSameSections("sections: whole text vs pieces", once.sections, pieces.sections);
    expectSameSections("sections: sorted while reading vs afterwards", once.sections,
                       M3USource::sectionsOf(once.entries));
    // The guide keys and the catch-up addresses are made from whatever the attributes hold.
    (void)guideKeysOf(once.sections.live, 0);
    for (const ContentItem &entry : once.entries)
        (void)m3uCatchupUrl(entry, 1'000'000, 1'003'600, 1'005'400);
    return 0;
}
