/*
 * Checks how a Profile is written to JSON and read back, and how Section values map to names.
 * Writing is compared byte for byte, while reading is given incomplete or oddly typed objects and
 * must still fill a Profile. One test joins both directions.
 */
#include "models/profile.h"
#include "models/types.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace zelto;

class ProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesKeysInStoredOrder() {
        Profile p{"17", "Home \"TV\"", "xtream", "http://h:8080", "bob", "s3cret", "", true};
        // QJsonObject sorts its keys by name, so the order is compared on the raw bytes, where a
        // changed order shows.
        QCOMPARE(p.toJson(),
                 QByteArray("{\"id\":\"17\",\"name\":\"Home \\\"TV\\\"\",\"type\":\"xtream\","
                            "\"server\":\"http://h:8080\",\"user\":\"bob\",\"pass\":\"s3cret\","
                            "\"m3u\":\"\",\"remote\":true}"));
        QCOMPARE(profilesToJson({}), QByteArray("[]"));
    }

    void readsLeniently_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("remote");
        QTest::newRow("plain")
            << QByteArray("{\"id\":\"1\",\"name\":\"A\",\"server\":\"s\",\"remote\":true}") << "1"
            << "A"
            << "s" << true;
        // A whole number keeps all its digits, without an exponent, and null reads as empty.
        QTest::newRow("numbers become text")
            << QByteArray("{\"id\":1700000000123,\"name\":42,\"server\":null}") << "1700000000123"
            << "42"
            << "" << false;
        // 1e19 exceeds the largest signed 64-bit integer, about 9.22e18, so it comes out in
        // exponent form.
        QTest::newRow("numbers past a 64-bit integer")
            << QByteArray("{\"id\":1e19,\"name\":12.5,\"server\":-1e19}") << "1e+19"
            << "12.5"
            << "-1e+19" << false;
        QTest::newRow("remote only for true")
            << QByteArray("{\"id\":\"x\",\"remote\":\"true\"}") << "x"
            << ""
            << "" << false;
        QTest::newRow("remote 1 is not true") << QByteArray("{\"id\":\"x\",\"remote\":1}") << "x"
                                              << ""
                                              << "" << false;
        QTest::newRow("missing everything") << QByteArray("{}") << ""
                                            << ""
                                            << "" << false;
    }

    void readsLeniently() {
        QFETCH(QByteArray, json);
        const Profile p = Profile::fromJson(QJsonDocument::fromJson(json).object());
        QTEST(p.id, "id");
        QTEST(p.name, "name");
        QTEST(p.server, "server");
        QTEST(p.remote, "remote");
        QVERIFY(p.pass.isEmpty() && p.m3u.isEmpty() && p.user.isEmpty());
    }

    void roundTrips() {
        // Covers text outside ASCII, empty fields, and a URL with its query characters.
        const Profile p{"r9", "Rémote ✓", "m3u", "", "", "", "http://x/get.php?u=a&p=b", true};
        QCOMPARE(Profile::fromJson(QJsonDocument::fromJson(p.toJson()).object()), p);
        QVERIFY(!p.isXtream());
    }

    void sectionsKeepTheirOrderAndNames() {
        const QStringList names{"live", "movies", "series", "favorites", "recent"};
        for (int i = 0; i < names.size(); ++i) {
            // The cast ties each name to the enum's number, for example 2 to "series", so
            // reordering Section fails here.
            QCOMPARE(sectionName(static_cast<Section>(i)), names[i]);
            QCOMPARE(sectionFromName(names[i]), std::optional(static_cast<Section>(i)));
        }
        // Names match by exact case; others give nullopt.
        QCOMPARE(sectionFromName(u"Live"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(ProfileTest)
#include "profile_test.moc"
