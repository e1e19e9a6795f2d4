/*
 * Checks the two identifiers kept in the preferences: a MAC-shaped one hashed from the machine's
 * identity, and a random six-character key. Each test starts on an empty scratch directory with a
 * scripted machine installed and the store opened, in that order, since the identifiers are read
 * from and written to that store. The MAC tests follow the value from the machine through the hash
 * to the preferences, and use the count of questions asked to tell a stored answer from a
 * recomputed one. The key tests cover its shape, which stored keys are kept, and how evenly its
 * characters are drawn.
 */
#include "platform/platform.h"
#include "services/device_id.h"
#include "services/remote_playlists.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/scratch.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// A machine whose identifier the test chooses; it counts how often it was asked, from
// whichever thread asked.
class ScriptedMachine final : public MachineIdentity {
public:
    QString id;
    QString platform = QStringLiteral("windows");
    QString host = QStringLiteral("DESK-01");
    std::atomic<int> asked{0};

    QString machineId() override {
        ++asked;
        return id;
    }
    QString platformName() override { return platform; }
    QString hostName() override { return host; }
};

} // namespace

class DeviceIdTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    ScriptedMachine m_machine;

    // Calling this a second time on the same directory stands for a new run of the program: the
    // preferences are then read back from disk.
    void start() { test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open"); }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        m_machine.id = QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4d3632");
        m_machine.asked = 0;
        DeviceId::setMachineIdentity(&m_machine);
        start();
    }

    // The identity is set through a static function, so the pointer given in init() would
    // otherwise outlast this test object and its m_machine.
    void cleanup() { DeviceId::setMachineIdentity(nullptr); }

    void macOfKnownIdentifiers_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("mac");
        QTest::newRow("machine guid") << "4c4c4544-0042-3510-8052-b4c04f4d3632"
                                      << "02:23:A1:35:96:55";
        // The fall-back text is "unknown-", the platform name, a dash and the host name.
        // ScriptedMachine's defaults build this same string, so
        // withoutMachineIdTheHostNameIsHashed() expects this same MAC.
        QTest::newRow("host fall-back") << "unknown-windows-DESK-01"
                                        << "02:18:EE:8A:C1:23";
        // 0x7B: the lowest bit is cleared; 0x89: the second-lowest is set as well.
        QTest::newRow("bit 0 cleared") << ""
                                       << "7A:64:DC:3A:E8:27";
        // 0x89 is 1000 1001 in binary: clearing bit 0 gives 0x88, and setting bit 1 gives 0x8A.
        QTest::newRow("bit 1 set") << "host-0"
                                   << "8A:AF:7E:B3:55:AF";
        // The third byte is 09, so a conversion to hex without padding would print a lone 9 and
        // shorten the address.
        QTest::newRow("leading zero") << "host-10"
                                      << "3E:17:09:25:30:BE";
        // The two bytes C3 BC are one character, "ü". Hashing the Latin-1 form, the single byte
        // FC, would give a different address.
        QTest::newRow("utf-8") << QString::fromUtf8("\xC3\xBC-id") << "62:B5:B7:E5:DE:FF";
    }

    void macOfKnownIdentifiers() {
        QFETCH(QString, identifier);
        QFETCH(QString, mac);
        const QString made = DeviceId::_macOf(identifier);
        QCOMPARE(made, mac);
        // The second digit can be 2, 6, A or E, the four hex digits that end in binary 10: bit 1
        // marks a locally administered address, and a clear bit 0 marks one that is not multicast.
        static const QRegularExpression shape(QStringLiteral("^[0-9A-F][26AE](:[0-9A-F]{2}){5}$"));
        QVERIFY(shape.match(made).hasMatch());
    }

    void macComesFromTheMachineAndIsKept() {
        const QString mac = test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id");
        QCOMPARE(mac, QString("02:23:A1:35:96:55"));
        QCOMPARE(Store::prefs().getString("mac"), mac);
        QCOMPARE(m_machine.asked.load(), 1);

        // The stored value answers without asking the machine again, even if it changed.
        m_machine.id = QStringLiteral("another-machine");
        QCOMPARE(test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"), mac);
        QCOMPARE(m_machine.asked.load(), 1);

        // A new run reads it from the preferences file.
        start();
        QCOMPARE(test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"), mac);
        QCOMPARE(m_machine.asked.load(), 1);
    }

    void clearedPreferencesGiveTheSameMacAgain() {
        const QString first = test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id");
        test::awaitOr(Store::prefs().clear(), 30s, "the preferences cleared");
        QCOMPARE(test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"), first);
        // One question for the first call and one after the clearing: the equal result was
        // computed again from the machine, not remembered in memory.
        QCOMPARE(m_machine.asked.load(), 2);
    }

    void storedEmptyMacIsRecomputed() {
        // An empty stored value counts as missing, and the recomputed MAC replaces it in the
        // preferences.
        test::awaitOr(Store::prefs().setString("mac", ""), 30s, "the preference written");
        QCOMPARE(test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"),
                 QString("02:23:A1:35:96:55"));
        QCOMPARE(Store::prefs().getString("mac"), QString("02:23:A1:35:96:55"));
    }

    void withoutMachineIdTheHostNameIsHashed() {
        m_machine.id.clear();
        QCOMPARE(test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"),
                 QString("02:18:EE:8A:C1:23"));
    }

    void withoutPlatformServiceTheSystemHostNameIsHashed() {
        DeviceId::setMachineIdentity(nullptr);
        // With no identity service the platform part is expected to be "linux", and the host name
        // comes from Qt.
        const QString expected =
            DeviceId::_macOf(QStringLiteral("unknown-linux-") + QSysInfo::machineHostName());
        QCOMPARE(test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"), expected);
    }

    void keyIsMadeOnceAndKept() {
        const QString key = test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key");
        // Eight letters A to H, then J, K, M and N, eleven from P to Z and eight digits make 31
        // characters; I, L, O, 0 and 1 are left out because they are easily confused.
        static const QRegularExpression shape(QStringLiteral("^[A-HJKMNP-Z2-9]{6}$"));
        QVERIFY2(shape.match(key).hasMatch(), qPrintable(QString::number(key.size())));
        QCOMPARE(Store::prefs().getString("pkey"), key);
        QCOMPARE(test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key"), key);

        // Clearing the preferences makes a new key; equal ones are a one in 887 million chance.
        test::awaitOr(Store::prefs().clear(), 30s, "the preferences cleared");
        QVERIFY(test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key") != key);
    }

    void storedKey_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("six") << "ABC234" << true;
        QTest::newRow("longer, from another version") << "ABCDEFGH" << true;
        QTest::newRow("five") << "ABC23" << false;
        QTest::newRow("empty") << "" << false;
    }

    void storedKey() {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        test::awaitOr(Store::prefs().setString("pkey", stored), 30s, "the preference written");
        const QString key = test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key");
        QCOMPARE(key == stored, kept);
        // Six characters or more are kept as they are, and anything shorter is replaced by a new
        // key of six. A replacement for "ABC23" cannot equal it by chance, as the lengths differ.
        QCOMPARE(key.size(), kept ? stored.size() : 6);
        QCOMPARE(Store::prefs().getString("pkey"), key);
    }

    void keyCharactersAreUniform() {
        // A modulo-reduced byte favours the first eight characters by an eighth, which puts
        // the chi-square statistic near 340; a uniform draw exceeds 80 about once in a million.
        const QString alphabet = RemotePlaylists::kKeyAlphabet;
        QCOMPARE(alphabet.size(), 31);
        QHash<QChar, int> seen;
        const int keys = 20000;
        for (int i = 0; i < keys; ++i) {
            const QString key = RemotePlaylists::_newKey();
            QCOMPARE(key.size(), 6);
            for (QChar c : key) {
                QVERIFY2(alphabet.contains(c), "a character outside the alphabet");
                ++seen[c];
            }
        }
        // 20,000 keys of six characters are 120,000 draws, so about 3871 are expected of each of
        // the 31 characters.
        const double expected = keys * 6.0 / 31.0;
        double chiSquare = 0;
        for (QChar c : alphabet) {
            // value() gives 0 for a character that was not drawn, which alone adds about 3871 to
            // the statistic and fails the test.
            const double d = seen.value(c) - expected;
            chiSquare += d * d / expected;
        }
        QVERIFY2(chiSquare < 80.0, qPrintable(QString::number(chiSquare)));
    }
};

QTEST_GUILESS_MAIN(DeviceIdTest)
#include "device_id_test.moc"
