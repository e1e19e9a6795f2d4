/*
 * Checks how the updater compares versions and when an answer from the update feed turns into an
 * offer. initTestCase() sets the installed version to 1.2.9, against which check() measures the
 * feed, and init() gives each case a new fake service through ZELTO_VENDOR_SITE. newer() tests the
 * comparison by itself; the cases with a feed set it first, run check() and compare the
 * UpdateInfo, or the lack of one, with what they expect.
 */
#include "services/service_api.h"
#include "services/updater.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;
using Fault = test::FakeVendorService::Fault;

// QFETCH reads column values through QMetaType, which has to know the type of the fault column in
// noOffer().
Q_DECLARE_METATYPE(Fault)

class UpdaterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeVendorService> m_service;

    std::optional<UpdateInfo> check() {
        return test::awaitOr(Updater::check(), 30s, "the update check");
    }

private Q_SLOTS:
    void initTestCase() {
        // Lets the slow row of noOffer() end long before the 30-second wait in check() runs out.
        Updater::setTimeLimit(std::chrono::milliseconds(1000));
        ServiceApi::setAppVersion(QStringLiteral("1.2.9"));
    }

    void init() {
        m_service = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_service->site().toUtf8());
    }

    // Three parts are compared as numbers from the left, and the first difference decides. A
    // missing or non-numeric part counts as 0, so 1.2.x equals 1.2.0, and equal versions are not
    // newer.
    void newer_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        // As text 1.2.10 would sort before 1.2.9, since 1 comes before 9; as numbers 10 is above
        // 9.
        QTest::newRow("numbers, not text") << "1.2.10"
                                           << "1.2.9" << true;
        QTest::newRow("older") << "1.2.9"
                               << "1.2.10" << false;
        QTest::newRow("equal") << "2.0.0"
                               << "2.0.0" << false;
        QTest::newRow("missing part is 0") << "1.3"
                                           << "1.3.0" << false;
        QTest::newRow("fourth part ignored") << "1.3.0.5"
                                             << "1.3.0" << false;
        QTest::newRow("non-number part is 0") << "1.2.x"
                                              << "1.2.0" << false;
        QTest::newRow("non-number against 1") << "1.2.x"
                                              << "1.2.1" << false;
        QTest::newRow("major wins") << "2.0"
                                    << "1.9.9" << true;
        QTest::newRow("minor decides") << "1.10.0"
                                       << "1.9.99" << true;
        // An empty version reads as 0.0.0: as an offer it is below 0.0.1, and as the installed
        // version in the next row it is below the offered 0.0.1.
        QTest::newRow("empty offer") << ""
                                     << "0.0.1" << false;
        QTest::newRow("unknown installed") << "0.0.1"
                                           << "" << true;
    }

    void newer() {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(Updater::_newer(offered, installed), newer);
    }

    void offerNamesThisPlatformsDownload() {
        // Expects the Linux member, on which the linux_url rows of noOffer() rely as well.
        QCOMPARE(Updater::downloadMember(), QString("linux_url"));
        m_service->setFeed(QJsonObject{{"version", "1.2.10"},
                                       {"windows_url", "https://dl.example/zelto-1.2.10.exe"},
                                       {"linux_url", "https://dl.example/zelto-1.2.10.AppImage"},
                                       {"notes", "Faster guide"}});
        const auto offer = check();
        QCOMPARE(offer, std::optional(UpdateInfo{
                            "1.2.10", "https://dl.example/zelto-1.2.10.AppImage", "Faster guide"}));
        // best() gives the same offer but asks the feed again, hence two requests: the answer
        // check() got is not reused.
        QCOMPARE(test::awaitOr(Updater::best(), 30s, "the best update"), offer);
        QCOMPARE(m_service->feedRequests(), 2);
        QCOMPARE(m_service->server().requests().first().method, QString("GET"));
    }

    void noOffer_data() {
        QTest::addColumn<QJsonObject>("feed");
        QTest::addColumn<Fault>("fault");
        const QString newer = "1.3.0";
        const QString url = "https://dl.example/zelto.AppImage";
        // The version is above 1.2.9, but the address stands under another platform's member,
        // which is not taken in place of the missing one.
        QTest::newRow("windows installer only")
            << QJsonObject{{"version", newer}, {"windows_url", "https://dl.example/zelto.exe"}}
            << Fault::None;
        QTest::newRow("url null") << QJsonObject{{"version", newer}, {"linux_url", QJsonValue()}}
                                  << Fault::None;
        QTest::newRow("url empty")
            << QJsonObject{{"version", newer}, {"linux_url", ""}} << Fault::None;
        // The text null counts as no address, like the JSON null and the empty string in the rows
        // above.
        QTest::newRow("url text null")
            << QJsonObject{{"version", newer}, {"linux_url", "null"}} << Fault::None;
        QTest::newRow("url runs a local file")
            << QJsonObject{{"version", newer}, {"linux_url", "file:///tmp/zelto.AppImage"}}
            << Fault::None;
        // The address is good, but 1.2.9 is not above the installed 1.2.9; the next row has no
        // version to compare at all.
        QTest::newRow("same version")
            << QJsonObject{{"version", "1.2.9"}, {"linux_url", url}} << Fault::None;
        QTest::newRow("no version") << QJsonObject{{"linux_url", url}} << Fault::None;
        // From this row on the feed by itself would make an offer, so it is the fault that
        // prevents one.
        QTest::newRow("404") << QJsonObject{{"version", newer}, {"linux_url", url}}
                             << Fault::NotFound;
        QTest::newRow("slow") << QJsonObject{{"version", newer}, {"linux_url", url}} << Fault::Slow;
        QTest::newRow("not json") << QJsonObject{{"version", newer}, {"linux_url", url}}
                                  << Fault::NoJson;
        QTest::newRow("cut json") << QJsonObject{{"version", newer}, {"linux_url", url}}
                                  << Fault::BrokenJson;
    }

    void noOffer() {
        QFETCH(QJsonObject, feed);
        QFETCH(Fault, fault);
        m_service->setFeed(feed);
        m_service->setFeedFault(fault);
        QCOMPARE(check(), std::optional<UpdateInfo>());
        // One request per check, also after a fault: a failed check does not try again.
        QCOMPARE(m_service->feedRequests(), 1);
    }

    void missingNotesAreEmpty() {
        // The version is a JSON number here and becomes the text 2, which compares as 2.0.0 with
        // 1.2.9. Absent notes give an empty text, and a plain http address is accepted.
        m_service->setFeed(QJsonObject{{"version", 2}, {"linux_url", "http://dl.example/z"}});
        QCOMPARE(check(), std::optional(UpdateInfo{"2", "http://dl.example/z", ""}));
    }

    void unreachableFeedGivesNone() {
        // The address is kept before the service is destroyed, so that the check goes to a place
        // where it no longer answers.
        const QString site = m_service->site();
        m_service.reset();
        qputenv("ZELTO_VENDOR_SITE", site.toUtf8());
        QCOMPARE(check(), std::optional<UpdateInfo>());
    }
};

QTEST_GUILESS_MAIN(UpdaterTest)
#include "updater_test.moc"
