#include "services/guide_queue.h"
#include "services/provider_limits.h"
#include "services/source.h"
#include "services/xtream.h"
#include "support/fake_xtream_panel.h"
#include "support/scratch.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <memory>

using namespace zelto;

// The guide queue against a loopback panel that answers slowly and counts the guide requests
// it is answering at once.
class GuideQueueTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FakeXtreamPanel> m_panel;
    std::shared_ptr<Source> m_source;
    int m_open = 0;
    int m_mostOpen = 0;
    QStringList m_asked;
    QHash<QString, std::function<test::Response()>> m_special;

private Q_SLOTS:
    void init() {
        m_open = 0;
        m_mostOpen = 0;
        m_asked.clear();
        m_special.clear();
        m_panel = std::make_unique<test::FakeXtreamPanel>();
        m_panel->answer("get_simple_data_table", [this](const test::Request &request) {
            const QString id = request.query.queryItemValue("stream_id");
            m_asked.append(id);
            test::Response response = m_special.contains(id)
                                          ? m_special[id]()
                                          : test::Response::json(test::FakeXtreamPanel::guide(id));
            if (response.firstByteDelayMs == 0)
                response.firstByteDelayMs = 40;
            ++m_open;
            m_mostOpen = std::max(m_mostOpen, m_open);
            response.ended = [this] { --m_open; };
            return response;
        });
        m_source =
            std::make_shared<XtreamAccount>(m_panel->address(), m_panel->user, m_panel->pass);
    }

    void cleanup() { ProviderLimits::setRequest(std::chrono::seconds(90)); }

    // However many rows want guides at once, a provider answers at most four at a time, and
    // every guide arrives once.
    void atMostFourInFlightPerProvider() {
        GuideQueue rows(m_source);
        GuideQueue other(m_source);
        QStringList ready;
        connect(&rows, &GuideQueue::ready, this, [&](const QString &id) { ready.append(id); });
        for (int i = 0; i < 24; ++i)
            rows.want(QString::number(2000 + i));
        for (int i = 0; i < 6; ++i)
            other.want(QString::number(3000 + i));
        QCOMPARE(GuideQueue::inFlight(m_source.get()), GuideQueue::kMaxInFlight);
        // Asking again while queued or running asks for nothing more.
        rows.want("2000");
        rows.want("2023");
        QTRY_VERIFY_WITH_TIMEOUT(other.isDone("3005") && ready.size() == 24, 20000);
        QCOMPARE(m_mostOpen, GuideQueue::kMaxInFlight);
        QCOMPARE(m_asked.size(), 30);
        QCOMPARE(QSet<QString>(m_asked.begin(), m_asked.end()).size(), 30);
        QCOMPARE(rows.entries("2005").size(), 2);
        QCOMPARE(rows.entries("2005")[0].text(key::title), QString("Evening News"));
        QCOMPARE(GuideQueue::inFlight(m_source.get()), 0);
        // Answers stay: wanting a channel again asks for nothing.
        rows.want("2005");
        QCOMPARE(rows.state("2005"), GuideQueue::State::Done);
        QCOMPARE(rows.started(), 24);
    }

    // A row that leaves before its turn is never asked for; one that left while running keeps
    // its answer; one that comes back after being dropped is asked for then.
    void droppedRowsAreNotAskedFor() {
        GuideQueue rows(m_source);
        for (int i = 0; i < 10; ++i)
            rows.want(QString::number(4000 + i));
        QCOMPARE(rows.queued(), 6);
        for (int i = 0; i < 10; ++i)
            rows.drop(QString::number(4000 + i));
        QCOMPARE(rows.queued(), 0);
        QCOMPARE(rows.state("4009"), GuideQueue::State::None);
        QTRY_VERIFY_WITH_TIMEOUT(rows.isDone("4003"), 20000);
        QCOMPARE(rows.started(), 4);
        QCOMPARE(rows.entries("4001").size(), 2);
        rows.want("4009");
        QTRY_VERIFY_WITH_TIMEOUT(rows.isDone("4009"), 20000);
        // Requests in flight together reach the panel in any order.
        m_asked.sort();
        QCOMPARE(m_asked, (QStringList{"4000", "4001", "4002", "4003", "4009"}));
    }

    // A fling through thousands of rows, each seen for a moment, asks for few guides.
    void flingAsksForFew() {
        GuideQueue rows(m_source);
        const int shown = 12;
        int lastTop = 0;
        for (int top = 0; top < 5000; top += 3) {
            lastTop = top;
            for (int r = top; r < top + shown; ++r)
                rows.want(QString::number(10000 + r));
            for (int r = top; r < top + 3; ++r)
                rows.drop(QString::number(10000 + r));
        }
        // The rows in sight at the end all arrive; few others were ever asked for.
        for (int r = lastTop + 3; r < lastTop + shown; ++r)
            QTRY_VERIFY_WITH_TIMEOUT(rows.isDone(QString::number(10000 + r)), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(GuideQueue::inFlight(m_source.get()), 0, 20000);
        QVERIFY2(rows.started() <= shown + GuideQueue::kMaxInFlight,
                 qPrintable(QString::number(rows.started())));
    }

    // A broken or slow answer ends its own row as an empty guide; the others fill in.
    void badAnswersEndTheirRowOnly() {
        ProviderLimits::setRequest(std::chrono::milliseconds(400));
        m_special["1"] = [] { return test::Response::text("<html>busy</html>"); };
        m_special["2"] = [] { return test::Response::json("{\"epg_listings\":[]}"); };
        m_special["3"] = [] {
            test::Response r = test::Response::json(test::FakeXtreamPanel::guide("3"));
            r.firstByteDelayMs = 5000;
            return r;
        };
        m_special["4"] = [] {
            return test::Response::json(
                "{\"epg_listings\":[{\"title\":\"No times\"},{\"title\":\"QmFk\","
                "\"start_timestamp\":\"x\",\"stop_timestamp\":null}]}");
        };
        m_special["5"] = [] { return test::Response::json("[1,2,3]"); };
        m_special["6"] = [] { return test::Response::text("", 500); };
        GuideQueue rows(m_source);
        for (int i = 1; i <= 7; ++i)
            rows.want(QString::number(i));
        QTRY_VERIFY_WITH_TIMEOUT(rows.isDone("1") && rows.isDone("2") && rows.isDone("3") &&
                                     rows.isDone("4") && rows.isDone("5") && rows.isDone("6") &&
                                     rows.isDone("7"),
                                 20000);
        const QSet<QString> failed{"1", "3", "6"};
        for (int i = 1; i <= 7; ++i) {
            const QString id = QString::number(i);
            QVERIFY2(rows.failed(id) == failed.contains(id), qPrintable(id));
        }
        QVERIFY(rows.entries("2").isEmpty());
        QCOMPARE(rows.entries("4").size(), 2);
        QCOMPARE(rows.entries("4")[1].text(key::title), QString("Bad"));
        QVERIFY(rows.entries("5").isEmpty());
        QCOMPARE(rows.entries("7").size(), 2);
        // Failures are not asked for again.
        rows.want("1");
        QCOMPARE(m_asked.count("1"), 1);
    }

    // A queue that goes away ends its running requests, whose connections close at once,
    // never asks for the rows still waiting, and frees the provider.
    void closingTheScreenFreesTheProvider() {
        for (int i = 0; i < 8; ++i)
            m_special[QString::number(500 + i)] = [] {
                test::Response r = test::Response::json(test::FakeXtreamPanel::guide("5"));
                r.firstByteDelayMs = 120'000;
                return r;
            };
        {
            GuideQueue rows(m_source);
            for (int i = 0; i < 8; ++i)
                rows.want(QString::number(500 + i));
            QVERIFY2(QTest::qWaitFor([&] { return m_open == GuideQueue::kMaxInFlight; }, 10000),
                     "the first guides to be asked for");
        }
        QVERIFY2(QTest::qWaitFor([&] { return m_open == 0; }, 1000),
                 "the provider to see the connections closed");
        QTRY_COMPARE_WITH_TIMEOUT(GuideQueue::inFlight(m_source.get()), 0, 20000);
        QCOMPARE(m_asked.size(), GuideQueue::kMaxInFlight);
        GuideQueue later(m_source);
        later.want("600");
        QTRY_VERIFY_WITH_TIMEOUT(later.isDone("600"), 20000);
    }
};

QTEST_GUILESS_MAIN(GuideQueueTest)
#include "guide_queue_test.moc"
