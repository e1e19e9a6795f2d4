/*
 * Runs the metadata lookup against a fake service and checks the request it sends, the record it
 * hands back, its cache and the reason it leaves after a failure. init() builds a new service for
 * each case and puts its address in ZELTO_VENDOR_SITE, so request counts start at zero. A case
 * sets a record or a fault, calls fetch() and then reads the service's calls or Tmdb::lastError().
 * The cache and the last error outlive a single fetch, so the order of fetches inside a case
 * matters.
 */
#include "services/tmdb.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;
using Fault = test::FakeVendorService::Fault;

// Every case asks for titles of its own: the lookup cache lives for the whole run.
class TmdbTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeVendorService> m_service;

    // Waits up to 30 seconds, far above the one-second limit set in initTestCase(), so a slow
    // answer ends as a result of the lookup and not as a failed wait.
    std::optional<QJsonObject> fetch(const QString &title, bool series,
                                     std::optional<QString> year) {
        return test::awaitOr(Tmdb::fetch(title, series, year), 30s, "the metadata lookup");
    }

private Q_SLOTS:
    void initTestCase() { Tmdb::setTimeLimit(std::chrono::milliseconds(1000)); }

    void init() {
        m_service = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_service->site().toUtf8());
    }

    void requestNamesTitleTypeAndYear_data() {
        QTest::addColumn<bool>("series");
        QTest::addColumn<std::optional<QString>>("year");
        QTest::addColumn<QByteArray>("tail");
        // tail is the end of the request body, after the title. The year member is left out both
        // for no year and for an empty one.
        QTest::newRow("movie of a year") << false << std::optional<QString>("1999")
                                         << QByteArray("\"type\":\"movie\",\"year\":\"1999\"}");
        QTest::newRow("series, no year")
            << true << std::optional<QString>() << QByteArray("\"type\":\"series\"}");
        QTest::newRow("empty year")
            << false << std::optional<QString>("") << QByteArray("\"type\":\"movie\"}");
    }

    void requestNamesTitleTypeAndYear() {
        QFETCH(bool, series);
        QFETCH(std::optional<QString>, year);
        QFETCH(QByteArray, tail);
        // The row's tag makes the title new to the cache; a title looked up before would send no
        // request and leave calls empty. The accented letter and the quote test UTF-8 and JSON
        // escaping.
        const QString title = QString::fromUtf8("Am\xC3\xA9lie \"") + QTest::currentDataTag();
        fetch(title, series, year);
        const auto calls = m_service->calls("tmdb_info");
        QCOMPARE(calls.size(), 1);
        // Compared byte for byte, so the order of the members and the lack of blanks between them
        // count too.
        QCOMPARE(calls[0].json, "{\"helper_name\":\"tmdb_info\","
                                "\"application_id\":\"vur.aduduvudeziriviz.evurude\","
                                "\"package\":\"vur.aduduvudeziriviz.evurude\",\"title\":\"" +
                                    title.toUtf8().replace("\"", "\\\"") + "\"," + tail);
        QCOMPARE(calls[0].userAgent, QByteArray("ZELTOPlayer/1.0"));
        QCOMPARE(calls[0].accept, QByteArray("application/json"));
    }

    void foundRecordIsPassedOnWholeAndKept() {
        const QJsonObject record{
            {"title", "The Matrix"},
            {"year", "1999"},
            {"runtime", 136},
            {"cast_list",
             QJsonArray{QJsonObject{{"name", "Keanu Reeves"}, {"photo", "http://p/k.jpg"}}}}};
        m_service->setMetadata("The Matrix", "movie", "1999", record);
        const auto found = fetch("The Matrix", false, QString("1999"));
        QVERIFY(found.has_value());
        QCOMPARE(found->value("runtime").toInt(), 136);
        QCOMPARE(found->value("cast_list").toArray().first().toObject().value("name").toString(),
                 QString("Keanu Reeves"));
        // The record set above has no success member, so this one reaches the caller in addition
        // to the record's own members.
        QCOMPARE(found->value("success").toInt(), 1);

        // From here on a request would fail, so an equal result and a call count still at one show
        // that the second fetch came from the cache.
        m_service->setFault(Fault::NotFound);
        QCOMPARE(fetch("The Matrix", false, QString("1999")), found);
        QCOMPARE(m_service->calls().size(), 1);
    }

    void keysSeparateTypeAndYear() {
        // The key joins the series flag, title and year with bars. A missing year is written as
        // null and an empty one as nothing, so the two are separate cache entries although neither
        // puts a year in the request.
        QCOMPARE(Tmdb::_key("Dune", true, QString("2021")), QString("true|Dune|2021"));
        QCOMPARE(Tmdb::_key("Dune", false, std::nullopt), QString("false|Dune|null"));
        QCOMPARE(Tmdb::_key("Dune", false, QString("")), QString("false|Dune|"));

        m_service->setMetadata("Dune", "series", "", QJsonObject{{"title", "Dune (series)"}});
        // The record is set for the series alone, so the movie lookup gives none.
        QVERIFY(!fetch("Dune", false, std::nullopt).has_value());
        QCOMPARE(fetch("Dune", true, std::nullopt)->value("title").toString(),
                 QString("Dune (series)"));
        QCOMPARE(fetch("Dune", true, QString(""))->value("title").toString(),
                 QString("Dune (series)"));
        // Every key was asked once, and asking again sends nothing, also for a cached none.
        QCOMPARE(m_service->calls().size(), 3);
        QVERIFY(!fetch("Dune", false, std::nullopt).has_value());
        QVERIFY(fetch("Dune", true, QString("")).has_value());
        QCOMPARE(m_service->calls().size(), 3);
    }

    void failuresGiveNoneWithTheirReason_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        const QString unreachable = "panel unreachable / old panel file";
        // No fault is set here: the service answers normally but has no record for this title.
        QTest::newRow("not found") << Fault::None << "Title not found";
        QTest::newRow("refused") << Fault::Refused << test::FakeVendorService::kRefusal;
        QTest::newRow("refused without MSG") << Fault::RefusedWithoutMessage << "no data";
        QTest::newRow("slow") << Fault::Slow << unreachable;
        QTest::newRow("404") << Fault::NotFound << unreachable;
        QTest::newRow("broken json") << Fault::BrokenJson << unreachable;
        QTest::newRow("data empty") << Fault::DataEmpty << unreachable;
        QTest::newRow("data not object") << Fault::DataNotObject << unreachable;
    }

    void failuresGiveNoneWithTheirReason() {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        m_service->setFault(fault);
        // Each row needs its own title, since a none cached by an earlier row would come back
        // without a request and lastError() would still hold that row's reason.
        QVERIFY(!fetch(QStringLiteral("Missing ") + QTest::currentDataTag(), false, std::nullopt));
        QCOMPARE(Tmdb::lastError(), reason);
    }

    void answerWithoutBraceLeavesTheReason() {
        // Sets a known reason first, so that the next lookup can be seen to leave it as it is.
        m_service->setFault(Fault::RefusedWithoutMessage);
        QVERIFY(!fetch("Brace one", false, std::nullopt));
        QCOMPARE(Tmdb::lastError(), QString("no data"));
        m_service->setFault(Fault::NoJson);
        QVERIFY(!fetch("Brace two", false, std::nullopt));
        QCOMPARE(Tmdb::lastError(), QString("no data"));
        // A success does not clear the reason either.
        m_service->setFault(Fault::None);
        m_service->setMetadata("Brace three", "movie", "", QJsonObject{{"title", "x"}});
        QVERIFY(fetch("Brace three", false, std::nullopt));
        QCOMPARE(Tmdb::lastError(), QString("no data"));
    }

    void unreachableServiceGivesNone() {
        // The address is read before the reset, as there is no object to ask afterwards.
        const QString site = m_service->site();
        m_service.reset();
        qputenv("ZELTO_VENDOR_SITE", site.toUtf8());
        QVERIFY(!fetch("Nobody home", true, QString("2001")));
        QCOMPARE(Tmdb::lastError(), QString("panel unreachable / old panel file"));
    }
};

QTEST_GUILESS_MAIN(TmdbTest)
#include "tmdb_test.moc"
