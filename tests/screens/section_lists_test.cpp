/*
 * Checks how lists of library items are filtered, searched and sorted, and how a Qt model presents
 * the result. Most tests build items from small JSON texts or raw name bytes, wrap them in a
 * SectionKeys, describe the wanted rows in a RowQuery and compare what listRows returns with a
 * fixed or separately computed answer. Rows travel as indexes into the key set's items, so helpers
 * turn them back into names for comparison. The larger text and number tests work out the expected
 * answer in a slow, plain way from each item's own values. The last test feeds rows and stored
 * entries to ItemListModel and reads them back by role.
 */
#include "core/app_state.h"
#include "screens/item_list_model.h"
#include "screens/section_lists.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace zelto;

namespace {

// Dereferences the parse result without a check, so the JSON passed in must be a valid item; a
// typing slip in a test's text is not reported as a test failure here.
ContentItem item(const QByteArray &json) {
    return *ContentItem::fromJson(json);
}

QList<ContentItem> items(const QList<QByteArray> &jsons) {
    QList<ContentItem> out;
    for (const QByteArray &json : jsons)
        out.append(item(json));
    return out;
}

// Each row is an index into the item list of the same keys that produced it. Passing rows from
// another SectionKeys would give wrong names or read out of range.
QStringList names(const SectionKeys &keys, const std::vector<quint32> &rows) {
    QStringList out;
    for (quint32 row : rows)
        out.append(keys.items()[row].text(key::name));
    return out;
}

// Turns a result without rows into a marker text, so that a cancelled request cannot be mistaken
// for a search that found nothing, which gives an empty list.
QStringList list(const SectionKeys &keys, const RowQuery &query) {
    const auto rows = listRows(keys, query);
    return rows ? names(keys, *rows) : QStringList{"<cancelled>"};
}

// Stores the bytes through RecordBuilder instead of JSON text, which lets a test use names that
// are not valid UTF-8.
ContentItem named(QByteArrayView utf8Name) {
    RecordBuilder builder;
    builder.addString(key::name, utf8Name);
    return builder.take();
}

// Names whose lower-cased text is not their bytes with A-Z lowered, beside plain ones: letters
// that lower to ASCII, letters that lower to longer text, bytes that are not UTF-8, pairs
// around the eighth unit, a byte-order mark, and units above U+FFFF against units below it.
QList<ContentItem> awkwardNames() {
    QList<ContentItem> out;
    for (const char *name : {"World NEWS HD",
                             "world news hd",
                             "WORLD NEWS",
                             "\u212a\u212aK kelvin",
                             "KKK",
                             "\u0130stanbul TV",
                             "istanbul tv",
                             "\u00c9COLE TV",
                             "\u00e9cole tv",
                             "\u0627\u0644\u062c\u0632\u064a\u0631\u0629",
                             "Fun \U0001F600",
                             "fun \uFF21",
                             "fun \uff41",
                             "abcdefg\U0001F600b",
                             "abcdefg\U0001F601a",
                             "ABCDEFG\U0001F600A",
                             "\uFEFFbom first",
                             "the last night b",
                             "The Last Night A",
                             "THE LAST NIGHT a",
                             "the last night",
                             "\u03a3\u039f\u03a3",
                             "appl",
                             "Apple",
                             "apple",
                             "Apple pie"})
        out.append(named(QString::fromUtf8(name).toUtf8()));
    // These stay byte arrays from start to end. Passing them through QString, as the names above
    // are, would replace the invalid bytes before the item was built.
    for (const QByteArray &raw :
         {QByteArray("bad \xff\xfe bytes"), QByteArray("BAD \xc3"), QByteArray("over\xc1\x81long")})
        out.append(named(raw));
    // A name may also be a number, a boolean or absent. The searches for "12" and "true" further
    // down are there to reach the first two through their text form.
    out.append(item("{\"name\":12345}"));
    out.append(item("{\"name\":true}"));
    out.append(item("{\"stream_id\":1}"));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row and reads its columns with QFETCH, so
// column names and types must agree between the two.
class SectionListsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortOrders_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("number keeps library order") << "number" << QStringList{"b", "C", "a", "é"};
        QTest::newRow("az ignores case") << "az" << QStringList{"a", "b", "C", "é"};
        QTest::newRow("za") << "za" << QStringList{"é", "C", "b", "a"};
    }

    // The four names are stored as b, C, a, É. Comparing raw bytes would put C before a, so the
    // expected a, b, C, é holds only when case is ignored.
    void sortOrders() {
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        SectionKeys keys(items({"{\"name\":\"b\"}", "{\"name\":\"C\"}", "{\"name\":\"a\"}",
                                "{\"name\":\"\\u00c9\"}"}));
        RowQuery query;
        query.sort = *sortModeFromKey(mode);
        QStringList got = list(keys, query);
        // Names are compared lower-cased, so "É" sorts as "é".
        got.replaceInStrings("\u00c9", "\u00e9");
        QCOMPARE(got, expected);
    }

    // Names that compare equal keep the library's order in both name orders.
    void equalNamesKeepTheLibrarysOrder() {
        // The three spellings of "news" are equal once lower-cased, and their stream ids 1, 2 and
        // 3 record the library order that must survive sorting.
        SectionKeys keys(items({"{\"name\":\"News\",\"stream_id\":1}", "{\"name\":\"b\"}",
                                "{\"name\":\"NEWS\",\"stream_id\":2}",
                                "{\"name\":\"news\",\"stream_id\":3}", "{\"name\":\"a\"}"}));
        // Joins name and stream id, giving "News1" for the first item. An item without an id adds
        // nothing, so "b" stays "b".
        const auto ids = [&](SortMode mode, const QString &search) {
            RowQuery query;
            query.sort = mode;
            query.search = search;
            QStringList out;
            const std::vector<quint32> rows = *listRows(keys, query);
            for (quint32 row : rows)
                out.append(keys.items()[row].text(key::name) +
                           keys.items()[row].text(key::stream_id, QString()));
            return out;
        };
        // Runs once with all items and once with a search that leaves just the three equal names,
        // because ties must keep their order in both cases. The filter on "ews" drops "a" and "b"
        // from the first case so that one expected list serves both.
        for (const QString &search : {QString(), QStringLiteral("e")}) {
            QCOMPARE(ids(SortMode::az, search).filter("ews", Qt::CaseInsensitive),
                     (QStringList{"News1", "NEWS2", "news3"}));
            QCOMPARE(ids(SortMode::za, search).filter("ews", Qt::CaseInsensitive),
                     (QStringList{"News1", "NEWS2", "news3"}));
        }
        QCOMPARE(ids(SortMode::az, QString()), (QStringList{"a", "b", "News1", "NEWS2", "news3"}));
        // Z-A is therefore not A-Z read backwards: the differing names turn round, but News1,
        // NEWS2, news3 keep their forward order.
        QCOMPARE(ids(SortMode::za, QString()), (QStringList{"News1", "NEWS2", "news3", "b", "a"}));
    }

    void azKeepsPrefixesAndCaseTogether() {
        SectionKeys keys(
            items({"{\"name\":\"apple pie\"}", "{\"name\":\"Banana\"}", "{\"name\":\"apple\"}",
                   "{\"name\":\"Apple\"}", "{\"name\":\"appl\"}"}));
        RowQuery query;
        query.sort = SortMode::az;
        const QStringList got = list(keys, query);
        QCOMPARE(got.first(), QString("appl"));
        // Both spellings are lowered before the comparison, so this checks that they stand next to
        // each other, not which comes first. A name that is a prefix of another sorts before it:
        // "appl", then "apple", then "apple pie".
        QCOMPARE(got.mid(1, 2).join(',').toLower(), QString("apple,apple"));
        QCOMPARE(got.mid(3), (QStringList{"apple pie", "Banana"}));
    }

    void numericOrdersReadTextAndNumbers() {
        // Ratings arrive as numbers or as text, here with surrounding spaces as well. The first
        // three must be 8.2, 7.5 and 7; were "7.9x" read as 7.9, "junk" would take second place.
        SectionKeys keys(items({"{\"name\":\"none\"}", "{\"name\":\"seven\",\"rating\":7}",
                                "{\"name\":\"eight\",\"rating\":\"8.2\"}",
                                "{\"name\":\"spaced\",\"rating\":\" 7.5 \"}",
                                "{\"name\":\"junk\",\"rating\":\"7.9x\"}",
                                "{\"name\":\"negative\",\"rating\":\"-1\"}"}));
        RowQuery query;
        query.sort = SortMode::rating;
        const QStringList got = list(keys, query);
        QCOMPARE(got.mid(0, 3), (QStringList{"eight", "spaced", "seven"}));
        // A rating of -1 ranks below even the items whose rating is absent or unreadable. The
        // order of those in between is left unchecked.
        QCOMPARE(got.last(), QString("negative"));

        // The same mix of text and number for the added time: the larger value comes first and the
        // item without one comes last.
        SectionKeys added(
            items({"{\"name\":\"old\",\"added\":\"1500000000\"}",
                   "{\"name\":\"new\",\"added\":1700000000}", "{\"name\":\"never\"}"}));
        query.sort = SortMode::added;
        QCOMPARE(list(added, query), (QStringList{"new", "old", "never"}));
    }

    void search_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("case-insensitive") << "news" << QStringList{"World NEWS HD"};
        // The space is part of the search text. "World NEWS HD" and "hd" end right after the
        // letters, so "HD Sport" is the sole match.
        QTest::newRow("trailing space is kept") << "hd " << QStringList{"HD Sport"};
        // "World NEWS HD" is followed in the library by "HD Sport". If names were searched as one
        // joined text, the end of the first and the start of the second would read "hdhd" and give
        // a false match.
        QTest::newRow("never across two names") << "hdhd" << QStringList{};
        QTest::newRow("Arabic") << "\u0627\u0644\u062c"
                                << QStringList{"\u0627\u0644\u062c\u0632\u064a\u0631\u0629"};
        QTest::newRow("accented upper case") << "\u00e9cole" << QStringList{"\u00c9COLE TV"};
        QTest::newRow("emoji") << "\U0001F600" << QStringList{"Fun \U0001F600"};
        // The empty text in the expected list is the item that has a stream id but no name; an
        // empty search must still list it.
        QTest::newRow("empty matches all")
            << ""
            << QStringList{"World NEWS HD",
                           "HD Sport",
                           "\u0627\u0644\u062c\u0632\u064a\u0631\u0629",
                           "\u00c9COLE TV",
                           "Fun \U0001F600",
                           "",
                           "hd"};
    }

    void search() {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        SectionKeys keys(items({"{\"name\":\"World NEWS HD\"}", "{\"name\":\"HD Sport\"}",
                                "{\"name\":\"\u0627\u0644\u062c\u0632\u064a\u0631\u0629\"}",
                                "{\"name\":\"\u00c9COLE TV\"}", "{\"name\":\"Fun \U0001F600\"}",
                                "{\"stream_id\":5}", "{\"name\":\"hd\"}"}));
        RowQuery query;
        query.search = search;
        QCOMPARE(list(keys, query), expected);
    }

    // Whatever bytes a name holds, the search finds exactly the names whose lower-cased text
    // holds the lower-cased search text, in library order.
    void searchFollowsLowerCasedText_data() {
        QTest::addColumn<QString>("search");
        for (const char *search :
             {"k",      "kk",         "K",      "news",     "World",
              "i",      "istanbul",   "\u0130", "\u00e9",   "\u00c9cole",
              "\u062c", "\U0001F600", "\uFF41", "n \uff41", "abcdefg\U0001F601",
              "\uFEFF", "night a",    "\u03c3", "bad",      "\uFFFD",
              "\u00c3", "12",         "true",   "a",        " ",
              "zzz"})
            QTest::newRow(search) << QString::fromUtf8(search);
        // Half of a pair matches the pair, as UTF-16 units do.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D));
        // U+1F600 is the pair D83D DE00 and U+1F601 is D83D DE01. The high half is thus shared by
        // all the emoji names, while this low half occurs just in the name with U+1F601.
        QTest::newRow("lone low surrogate") << QString(QChar(0xDE01));
    }

    // The expected list comes from lowering each whole name and the search text with QString and
    // testing for containment. Any faster route inside listRows has to agree with that for every
    // row of the table.
    void searchFollowsLowerCasedText() {
        QFETCH(QString, search);
        const SectionKeys keys(awkwardNames());
        QStringList expected;
        for (const ContentItem &entry : keys.items()) {
            const QString name = entry.text(key::name);
            if (name.toLower().contains(search.toLower()))
                expected.append(name);
        }
        RowQuery query;
        query.search = search;
        QCOMPARE(list(keys, query), expected);
        // The same answer once the names have been prepared ahead of the search.
        const SectionKeys prepared(awkwardNames());
        // Uses a second, fresh key set, since the first has already served a search. Preparing
        // ahead may change when work is done, never which rows come back.
        prepared.prepare();
        QCOMPARE(list(prepared, query), expected);
    }

    // A-Z lists every item once, ordered by the lower-cased names compared as UTF-16 units;
    // Z-A is the same order backwards.
    void nameOrdersFollowLowerCasedText() {
        // The names come back in their original spelling, and equal ones keep library order in
        // both directions, so reversing Z-A swaps them. For that reason the lists are compared in
        // lowered form, where such a swap cannot be seen.
        const SectionKeys keys(awkwardNames());
        RowQuery query;
        query.sort = SortMode::az;
        const QStringList az = list(keys, query);
        query.sort = SortMode::za;
        QStringList za = list(keys, query);
        std::reverse(za.begin(), za.end());

        QStringList all;
        for (const ContentItem &entry : keys.items())
            all.append(entry.text(key::name));
        const auto lowered = [](const QStringList &names) {
            QStringList out;
            for (const QString &name : names)
                out.append(name.toLower());
            return out;
        };
        QStringList sorted = lowered(all);
        // QStringView compares UTF-16 units, not code points. "Fun" with U+1F600 starts its last
        // character with D83D and so sorts before "fun" with U+FF41, although its code point is
        // higher.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return QStringView(a).compare(b) < 0; });
        QCOMPARE(lowered(az), sorted);
        QCOMPARE(lowered(za), sorted);
        QStringList sortedAz = az;
        // Sorting both lists by exact spelling removes the order from the question. What is left
        // proves that no item was lost, repeated or swapped for another with the same lowered
        // text.
        std::sort(sortedAz.begin(), sortedAz.end());
        std::sort(all.begin(), all.end());
        QCOMPARE(sortedAz, all);
    }

    // The order of the values as the field's text reads, whatever the numbers look like.
    void numericOrdersFollowTheValues_data() {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("ratings") << QStringList{"7",  "8.2", " 7.5 ", "",  "7.50", "x",
                                                "+8", ".5",  "7.",    "0", "-0"};
        QTest::newRow("three decimals") << QStringList{"7.125", "7.12", "7.13", "7", "", "9"};
        QTest::newRow("negative") << QStringList{"-1", "3", "-2.5", "", "0.1"};
        QTest::newRow("milliseconds")
            << QStringList{"1700000000000", "1500000000000", "1700000000001", "", "5"};
        // Counted in hundredths, 50000000.5 is 5000000050, which is more than 4294967295, the
        // largest unsigned 32-bit value. A narrower scaled number would wrap and sort these
        // wrongly.
        QTest::newRow("past 32 bits once scaled")
            << QStringList{"50000000.5", "50000000.25", "4294967295", "1"};
    }

    void numericOrdersFollowTheValues() {
        QFETCH(QStringList, values);
        // Runs the same values through both numeric fields, each with its own sort mode.
        for (const quint16 field : {quint16(key::rating), quint16(key::added)}) {
            QList<ContentItem> list;
            for (int i = 0; i < values.size(); ++i) {
                // The name is the item's position in the table row, so a failure message lists the
                // original positions in the order they came out.
                ContentItem entry = named(QByteArray::number(i));
                // An empty text in the table means the field is not set at all, which differs from
                // a field that holds unreadable text such as "x".
                if (!values[i].isEmpty())
                    entry.set(Keys::name(field), values[i]);
                list.append(entry);
            }
            const SectionKeys keys(list);
            RowQuery query;
            query.sort = field == key::rating ? SortMode::rating : SortMode::added;
            const std::vector<quint32> rows = *listRows(keys, query);
            QCOMPARE(rows.size(), size_t(values.size()));
            std::vector<double> got;
            for (quint32 row : rows)
                got.push_back(numberField(keys.items()[row], field));
            // Checks that no value is larger than the one before it. Equal neighbours pass, so
            // this test says nothing about ties; numericTiesKeepTheirOrder covers them.
            QVERIFY2(std::is_sorted(got.begin(), got.end(), std::greater<>()),
                     qPrintable(names(keys, rows).join(',')));
            // Together with the size check, the absence of equal neighbours after sorting shows
            // that no row is listed twice.
            std::vector<quint32> seen = rows;
            std::sort(seen.begin(), seen.end());
            QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        }
    }

    // One tie order for every list, whatever its numbers look like: the higher value first and,
    // among equal values, the library's order.
    void numericTiesKeepTheirOrder_data() {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("ratings with ties and gaps")
            << QStringList{"7", "", "7.0", "8.25", "0", "7.00", " 8.25 ", "x", "9.9", "0.01"};
        // In hundredths, 655.35 is 65535, the last value that fits in 16 bits, and 655.36 is the
        // first that does not. The repeated 655.35 and the pair 1000.5 and 1000.50 add ties on
        // both sides of that limit.
        QTest::newRow("past hundredths in 16 bits")
            << QStringList{"655.35", "655.36", "1000.5", "655.35", "", "1000.50", "3"};
        QTest::newRow("values far apart")
            << QStringList{"4294967295", "2047", "2048", "1", "2047", "4194304", "", "2048"};
        QTest::newRow("three decimals beside ties")
            << QStringList{"7", "7.125", "7.0", "", "7.125", "x", "7"};
        QTest::newRow("a minus sign beside ties") << QStringList{"-1", "3", "", "-1", "3.0", "0"};
        QTest::newRow("thirteen digits beside ties")
            << QStringList{"1700000000000", "5", "1700000000000", "", "5.00", "1500000000000"};
    }

    void numericTiesKeepTheirOrder() {
        QFETCH(QStringList, values);
        for (const quint16 field : {quint16(key::rating), quint16(key::added)}) {
            QList<ContentItem> list;
            std::vector<quint32> expected;
            for (int i = 0; i < values.size(); ++i) {
                ContentItem entry = named(QByteArray::number(i));
                if (!values[i].isEmpty())
                    entry.set(Keys::name(field), values[i]);
                list.append(entry);
                expected.push_back(quint32(i));
            }
            // Breaking ties by position makes the order total, so the result does not depend on
            // std::sort, which is not stable. In the minus sign row, positions 1 and 4 (3 and 3.0)
            // must stay in that order, as must positions 0 and 3 (both -1).
            std::sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
                const double x = numberField(list[a], field);
                const double y = numberField(list[b], field);
                return x != y ? x > y : a < b;
            });
            const SectionKeys keys(list);
            RowQuery query;
            query.sort = field == key::rating ? SortMode::rating : SortMode::added;
            QCOMPARE(*listRows(keys, query), expected);
        }
    }

    void categoriesArchiveAndLocks() {
        // Category and archive values appear as text and as numbers on purpose: "a" and "b" must
        // count as the same category and both as archived.
        SectionKeys keys(items({"{\"name\":\"a\",\"category_id\":\"1\",\"tv_archive\":1}",
                                "{\"name\":\"b\",\"category_id\":1,\"tv_archive\":\"1\"}",
                                "{\"name\":\"c\",\"category_id\":\"2\",\"tv_archive\":0}",
                                "{\"name\":\"d\",\"category_id\":\"3\"}", "{\"name\":\"e\"}"}));
        // One query is reused throughout, so a filter stays in force until it is undone. Each step
        // switches off the previous one before setting its own.
        RowQuery query;
        query.category = "1";
        QCOMPARE(list(keys, query), (QStringList{"a", "b"}));
        // A category that no item has gives an empty list rather than falling back to all items.
        query.category = "404";
        QCOMPARE(list(keys, query), QStringList{});
        query.category.reset();
        query.archiveOnly = true;
        QCOMPARE(list(keys, query), (QStringList{"a", "b"}));
        query.archiveOnly = false;
        // Hiding 1 and 3 removes a, b and d. The item without a category stays visible, and a
        // hidden id that matches nothing has no effect.
        query.hiddenCategories = {"1", "3", "unknown"};
        QCOMPARE(list(keys, query), (QStringList{"c", "e"}));
        // Added on top of the hidden categories, which still apply, so search, locks and sort
        // order are tested together.
        query.search = "e";
        query.sort = SortMode::za;
        QCOMPARE(list(keys, query), (QStringList{"e"}));
    }

    void aCancelledRequestGivesNothing() {
        QList<ContentItem> many;
        for (int i = 0; i < 50000; ++i)
            many.append(item("{\"name\":\"Channel " + QByteArray::number(i) + "\"}"));
        SectionKeys keys(many);
        std::atomic<bool> cancelled{true};
        RowQuery query;
        query.search = "channel 1";
        // The flag is already set when the call starts, so the request has to give no result at
        // all rather than a partial or empty list.
        QVERIFY(!listRows(keys, query, &cancelled));
        cancelled = false;
        // Numbers below 50000 that begin with 1 are 1, 10 to 19, 100 to 199, 1000 to 1999 and
        // 10000 to 19999: 1 + 10 + 100 + 1000 + 10000 = 11111. It also shows that a flag that is
        // present but false does not stop the work.
        QCOMPARE(listRows(keys, query, &cancelled)->size(), size_t(11111));
    }

    void modelShowsRowsAndEntries() {
        ItemListModel model;
        // Attached before any data is set, so it watches every later change of the model and
        // reports a broken model rule as a failure of this test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto keys = std::make_shared<SectionKeys>(items(
            {"{\"name\":\"One\",\"stream_id\":1,\"rating\":\"7.45\",\"stream_icon\":\"http://i/"
             "1\"}",
             "{\"name\":\"Two\",\"series_id\":\"9\",\"cover\":\"http://c/2\",\"rating\":\"0\"}"}));
        // The rows are given in reverse, so model row 0 is "Two" and row 1 is "One". The checks
        // below depend on that and would also catch a model that ignored the row list.
        model.setRows(Section::movies, keys, {1, 0});
        QCOMPARE(model.rowCount(), 2);
        const auto at = [&](int row, int role) { return model.data(model.index(row), role); };
        QCOMPARE(at(0, ItemListModel::NameRole).toString(), QString("Two"));
        QCOMPARE(at(0, ItemListModel::ImageRole).toString(), QString("http://c/2"));
        // A rating of 0 shows no badge text, as if there were no rating.
        QCOMPARE(at(0, ItemListModel::RatingRole).toString(), QString());
        // The badge has one form in every language.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        for (const QString lang : {"en", "ar", "fr"}) {
            AppState::instance()->setLang(lang);
            QCOMPARE(at(1, ItemListModel::RatingRole).toString(), QString("7.5"));
        }
        // The key joins the section with the item's id, here taken from series_id because the item
        // has no stream_id.
        QCOMPARE(at(0, ItemListModel::KeyRole).toString(), QString("movies:9"));
        model.setFavoriteKeys({"movies:1"});
        QVERIFY(at(1, ItemListModel::FavoriteRole).toBool());
        QVERIFY(!at(0, ItemListModel::FavoriteRole).toBool());
        // The search starts from row 0, which holds the other item, and must still find the key in
        // row 1.
        QCOMPARE(model.findNear("movies:1", 0), 1);

        // Replaces the rows with stored entries. Progress is position over duration: 50 of 100
        // gives 0.5, 500 of 100 is held at 1.0, and a duration of 0 gives -1 instead of a division
        // by zero.
        model.setEntries(
            Section::recent,
            {QJsonObject{{"key", "ep:1"}, {"name", "Half"}, {"pos", 50}, {"dur", 100}},
             QJsonObject{{"key", "ep:2"}, {"name", "Over"}, {"pos", 500}, {"dur", 100}},
             QJsonObject{{"key", "ep:3"}, {"name", "NoDur"}, {"pos", 5}, {"dur", 0}}});
        QCOMPARE(at(0, ItemListModel::ProgressRole).toDouble(), 0.5);
        QCOMPARE(at(1, ItemListModel::ProgressRole).toDouble(), 1.0);
        QCOMPARE(at(2, ItemListModel::ProgressRole).toDouble(), -1.0);
        QCOMPARE(model.keyAt(2), QString("ep:3"));

        // A favourite carries its own section and a nested item. The model must report that
        // section, live, rather than favorites, and hand out the nested item, whose numeric id 4
        // reads as text.
        model.setEntries(Section::favorites,
                         {QJsonObject{{"key", "live:4"},
                                      {"section", "live"},
                                      {"name", "Fav"},
                                      {"item", QJsonObject{{"name", "Fav"}, {"stream_id", 4}}}}});
        QCOMPARE(model.itemSectionAt(0), Section::live);
        QCOMPARE(model.targetItemAt(0).text(key::stream_id), QString("4"));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

// Starts the tests with a core application and no GUI. The include after it brings in the moc
// output, which is needed here because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SectionListsTest)
#include "section_lists_test.moc"
