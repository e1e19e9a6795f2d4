#include "screens/item_list_model.h"
#include "screens/section_lists.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QTest>

using namespace zelto;

namespace {

ContentItem item(const QByteArray &json) {
    return *ContentItem::fromJson(json);
}

QList<ContentItem> items(const QList<QByteArray> &jsons) {
    QList<ContentItem> out;
    for (const QByteArray &json : jsons)
        out.append(item(json));
    return out;
}

QStringList names(const SectionKeys &keys, const std::vector<quint32> &rows) {
    QStringList out;
    for (quint32 row : rows)
        out.append(keys.items()[row].text(key::name));
    return out;
}

QStringList list(const SectionKeys &keys, const RowQuery &query) {
    const auto rows = listRows(keys, query);
    return rows ? names(keys, *rows) : QStringList{"<cancelled>"};
}

} // namespace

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

    void azKeepsPrefixesAndCaseTogether() {
        SectionKeys keys(
            items({"{\"name\":\"apple pie\"}", "{\"name\":\"Banana\"}", "{\"name\":\"apple\"}",
                   "{\"name\":\"Apple\"}", "{\"name\":\"appl\"}"}));
        RowQuery query;
        query.sort = SortMode::az;
        const QStringList got = list(keys, query);
        QCOMPARE(got.first(), QString("appl"));
        QCOMPARE(got.mid(1, 2).join(',').toLower(), QString("apple,apple"));
        QCOMPARE(got.mid(3), (QStringList{"apple pie", "Banana"}));
    }

    void numericOrdersReadTextAndNumbers() {
        SectionKeys keys(items({"{\"name\":\"none\"}", "{\"name\":\"seven\",\"rating\":7}",
                                "{\"name\":\"eight\",\"rating\":\"8.2\"}",
                                "{\"name\":\"spaced\",\"rating\":\" 7.5 \"}",
                                "{\"name\":\"junk\",\"rating\":\"7.9x\"}",
                                "{\"name\":\"negative\",\"rating\":\"-1\"}"}));
        RowQuery query;
        query.sort = SortMode::rating;
        const QStringList got = list(keys, query);
        QCOMPARE(got.mid(0, 3), (QStringList{"eight", "spaced", "seven"}));
        QCOMPARE(got.last(), QString("negative"));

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
        QTest::newRow("trailing space is kept") << "hd " << QStringList{"HD Sport"};
        QTest::newRow("never across two names") << "hdhd" << QStringList{};
        QTest::newRow("Arabic") << "\u0627\u0644\u062c"
                                << QStringList{"\u0627\u0644\u062c\u0632\u064a\u0631\u0629"};
        QTest::newRow("accented upper case") << "\u00e9cole" << QStringList{"\u00c9COLE TV"};
        QTest::newRow("emoji") << "\U0001F600" << QStringList{"Fun \U0001F600"};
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

    void categoriesArchiveAndLocks() {
        SectionKeys keys(items({"{\"name\":\"a\",\"category_id\":\"1\",\"tv_archive\":1}",
                                "{\"name\":\"b\",\"category_id\":1,\"tv_archive\":\"1\"}",
                                "{\"name\":\"c\",\"category_id\":\"2\",\"tv_archive\":0}",
                                "{\"name\":\"d\",\"category_id\":\"3\"}", "{\"name\":\"e\"}"}));
        RowQuery query;
        query.category = "1";
        QCOMPARE(list(keys, query), (QStringList{"a", "b"}));
        query.category = "404";
        QCOMPARE(list(keys, query), QStringList{});
        query.category.reset();
        query.archiveOnly = true;
        QCOMPARE(list(keys, query), (QStringList{"a", "b"}));
        query.archiveOnly = false;
        query.hiddenCategories = {"1", "3", "unknown"};
        QCOMPARE(list(keys, query), (QStringList{"c", "e"}));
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
        QVERIFY(!listRows(keys, query, &cancelled));
        cancelled = false;
        QCOMPARE(listRows(keys, query, &cancelled)->size(), size_t(11111));
    }

    void modelShowsRowsAndEntries() {
        ItemListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto keys = std::make_shared<SectionKeys>(items(
            {"{\"name\":\"One\",\"stream_id\":1,\"rating\":\"7.45\",\"stream_icon\":\"http://i/"
             "1\"}",
             "{\"name\":\"Two\",\"series_id\":\"9\",\"cover\":\"http://c/2\",\"rating\":\"0\"}"}));
        model.setRows(Section::movies, keys, {1, 0});
        QCOMPARE(model.rowCount(), 2);
        const auto at = [&](int row, int role) { return model.data(model.index(row), role); };
        QCOMPARE(at(0, ItemListModel::NameRole).toString(), QString("Two"));
        QCOMPARE(at(0, ItemListModel::ImageRole).toString(), QString("http://c/2"));
        QCOMPARE(at(0, ItemListModel::RatingRole).toString(), QString());
        QCOMPARE(at(1, ItemListModel::RatingRole).toString(), QString("7.5"));
        QCOMPARE(at(0, ItemListModel::KeyRole).toString(), QString("movies:9"));
        model.setFavoriteKeys({"movies:1"});
        QVERIFY(at(1, ItemListModel::FavoriteRole).toBool());
        QVERIFY(!at(0, ItemListModel::FavoriteRole).toBool());
        QCOMPARE(model.findNear("movies:1", 0), 1);

        model.setEntries(
            Section::recent,
            {QJsonObject{{"key", "ep:1"}, {"name", "Half"}, {"pos", 50}, {"dur", 100}},
             QJsonObject{{"key", "ep:2"}, {"name", "Over"}, {"pos", 500}, {"dur", 100}},
             QJsonObject{{"key", "ep:3"}, {"name", "NoDur"}, {"pos", 5}, {"dur", 0}}});
        QCOMPARE(at(0, ItemListModel::ProgressRole).toDouble(), 0.5);
        QCOMPARE(at(1, ItemListModel::ProgressRole).toDouble(), 1.0);
        QCOMPARE(at(2, ItemListModel::ProgressRole).toDouble(), -1.0);
        QCOMPARE(model.keyAt(2), QString("ep:3"));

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

QTEST_GUILESS_MAIN(SectionListsTest)
#include "section_lists_test.moc"
