/*
 * Tests the title bar choice, the placing and saving of the window, and the handover between two
 * starts, first through plain calls and then with real processes. Probe runs a second program on
 * the same socket folder, and the last test starts the player itself and reads its window back
 * through xwininfo. Tests that touch files or sockets work in a temporary folder of their own, so
 * none meets another's socket or saved window.
 */
#include "single_instance.h"
#include "title_bar_theme.h"
#include "window_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

using zelto::host::SingleInstance;
using zelto::host::TitleBarTheme;
using zelto::host::titleBarTheme;
using zelto::host::WindowPlacement;
using zelto::host::WindowState;

// Makes the enum a metatype, which addColumn and QFETCH need to carry it as a test column.
Q_DECLARE_METATYPE(TitleBarTheme)

namespace {

// What xwininfo reports about the window with this title, or nothing yet.
QMap<QString, QString> windowInfo(const QString &title) {
    // Each call runs xwininfo afresh to its end, so the result is a snapshot and a caller that
    // waits for a window has to call again.
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-name", title});
    xwininfo.waitForFinished();
    QMap<QString, QString> info;
    const auto lines = QString::fromUtf8(xwininfo.readAllStandardOutput()).split('\n');
    // The key cannot contain a colon, so a line splits at its first one: "  Map State: IsViewable"
    // gives "Map State" and "IsViewable". Lines without a colon are dropped.
    static const QRegularExpression field("^\\s*([^:]+):\\s*(.*)$");
    for (const QString &line : lines) {
        const auto match = field.match(line);
        if (match.hasMatch())
            info.insert(match.captured(1).trimmed(), match.captured(2).trimmed());
    }
    return info;
}

// What each thread of a process is doing, from /proc: its name, state and the kernel function
// it waits in, so that a start that never finishes says where it stands.
QString threadsOf(qint64 pid) {
    QString out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread can end between the listing and the read. Its files then fail to open and leave
        // blanks in the report instead of stopping it.
        const auto read = [&](const char *name) {
            QFile file(tasks.filePath(tid + "/" + QLatin1String(name)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                                  : QString();
        };
        // The state follows the name in parentheses, which may itself hold spaces.
        const QString stat = read("stat");
        // Searching from the end also copes with a name that holds a parenthesis. The letter
        // stands two characters on, past the space: "12 (a) b) S 1" gives "S".
        const QString state = stat.mid(stat.lastIndexOf(')') + 2, 1);
        out += QStringLiteral("  %1 %2 %3 %4\n").arg(tid, read("comm"), state, read("wchan"));
    }
    return out;
}

// Looks at the path itself with lstat, so a link is not followed to its target. The mask drops the
// file type: st_mode 0100600 gives 0600. A path that cannot be examined gives -1, which equals no
// real mode.
int modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

// A probe started like a second player on the same socket folder.
struct Probe {
    QProcess process;
    explicit Probe(const QString &folder) {
        process.start(ZELTO_INSTANCE_PROBE, {folder});
        process.waitForStarted();
    }
    // Waiting after the kill matters: the tests declare their temporary folder before the probe,
    // so the process is gone by the time the folder is removed.
    ~Probe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    QByteArray output;
    // readAllStandardOutput hands out each byte once, so the text is collected here. A word that
    // arrives in two pieces is still found, and asking twice loses nothing.
    QByteArray said() { return output += process.readAllStandardOutput(); }
    // Waits for the probe to say `word`; loading the application library takes a while on a
    // loaded machine.
    bool says(const QByteArray &word) {
        // qWaitFor keeps the event loop running between checks and gives false after 30 seconds.
        return QTest::qWaitFor([&] { return said().contains(word); }, 30000);
    }
};

} // namespace

class HostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleBarFollowsTheUserSetting_data() {
        QTest::addColumn<std::optional<std::uint32_t>>("value");
        QTest::addColumn<TitleBarTheme>("theme");
        QTest::newRow("unreadable") << std::optional<std::uint32_t>() << TitleBarTheme::Unchanged;
        QTest::newRow("0 is dark") << std::optional<std::uint32_t>(0) << TitleBarTheme::Dark;
        QTest::newRow("1 is light") << std::optional<std::uint32_t>(1) << TitleBarTheme::Light;
        QTest::newRow("any other value is light")
            << std::optional<std::uint32_t>(0xFFFFFFFF) << TitleBarTheme::Light;
    }

    void titleBarFollowsTheUserSetting() {
        QFETCH(std::optional<std::uint32_t>, value);
        QFETCH(TitleBarTheme, theme);
        QCOMPARE(titleBarTheme(value), theme);
    }

    void windowStaysOnScreen_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        const QRect wide(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("where it was")
            << QRect(100, 80, 1000, 600) << QList{wide} << QRect(100, 80, 1000, 600);
        QTest::newRow("on the second monitor")
            << QRect(2000, 50, 800, 600) << QList{wide, right} << QRect(2000, 50, 800, 600);
        // The saved rectangle misses the only screen left, so it is centred with its size kept:
        // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
        QTest::newRow("second monitor gone")
            << QRect(2000, 50, 800, 600) << QList{wide} << QRect(560, 240, 800, 600);
        // The lowest 100 pixels would still show (-500 + 600), but the title bar could not be
        // grabbed, so the window is centred as if it were lost.
        QTest::newRow("title bar above the screen")
            << QRect(100, -500, 800, 600) << QList{wide} << QRect(560, 240, 800, 600);
        // The size is cut to the screen before centring, which leaves no margin and puts the
        // corner at 0, 0.
        QTest::newRow("bigger than the smaller monitor now")
            << QRect(3000, 0, 2400, 1400) << QList{QRect(0, 0, 1366, 768)}
            << QRect(0, 0, 1366, 768);
        // 200 pixels of the width remain visible (-600 + 800), enough for the window to stay where
        // it was saved.
        QTest::newRow("mostly off to the left, grip still shows")
            << QRect(-600, 100, 800, 600) << QList{wide} << QRect(-600, 100, 800, 600);
        // Only the size is raised to the 640 by 400 minimum; the corner stays.
        QTest::newRow("below the minimum size")
            << QRect(10, 10, 100, 50) << QList{wide} << QRect(10, 10, 640, 400);
    }

    void windowStaysOnScreen() {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(WindowState::onScreen(saved, screens, QSize(640, 400)), placed);
    }

    void windowOpensInsideTheAvailableArea_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QRect>("placed");
        const QRect wide(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 1024);
        const QRect first(10, 10, 1280, 720);
        QTest::newRow("first start on a large screen") << first << QList{wide} << first;
        // The corner is kept and the size is cut to what remains: 1280 - 10 = 1270 and 720 - 10 =
        // 710.
        QTest::newRow("first start on a screen of the window's size")
            << first << QList{QRect(0, 0, 1280, 720)} << QRect(10, 10, 1270, 710);
        // The wanted top, 10, lies above the area's top, 32, so the window is centred in the area:
        // (1920 - 1280) / 2 = 320 and 32 + (1048 - 720) / 2 = 196.
        QTest::newRow("first start below a top panel")
            << first << QList{QRect(0, 32, 1920, 1048)} << QRect(320, 196, 1280, 720);
        // Unlike onScreen, which accepts this rectangle as it is, placed moves it fully into the
        // area.
        QTest::newRow("mostly off to the left")
            << QRect(-600, 100, 800, 600) << QList{wide} << QRect(0, 100, 800, 600);
        // From y = 600 the second monitor has 1024 - 600 = 424 pixels left, still above the
        // minimum height of 400, so the window shrinks and does not move.
        QTest::newRow("past the bottom of the second monitor")
            << QRect(2000, 600, 800, 600) << QList{wide, right} << QRect(2000, 600, 800, 424);
        // The area wins over the 640 by 400 minimum when both cannot be met.
        QTest::newRow("screen smaller than the minimum size")
            << first << QList{QRect(0, 0, 600, 380)} << QRect(0, 0, 600, 380);
    }

    void windowOpensInsideTheAvailableArea() {
        QFETCH(QRect, wanted);
        QFETCH(QList<QRect>, areas);
        QFETCH(QRect, placed);
        const QRect got = WindowState::placed(wanted, areas, QSize(640, 400));
        QCOMPARE(got, placed);
        // Holds for every row apart from its exact numbers: the result lies wholly inside a single
        // area and does not straddle two.
        QVERIFY(std::any_of(areas.begin(), areas.end(),
                            [&](const QRect &area) { return area.contains(got); }));
    }

    void windowPlacementIsKeptPrivately() {
        QTemporaryDir home;
        // Neither parent folder exists yet, so save() has to create them, and the folder's mode
        // checked below is the one it gave.
        const QString path = home.filePath("data/zeltoplayer/window.json");
        const WindowState state(path);
        QCOMPARE(state.load(), std::nullopt);
        const WindowPlacement placement{QRect(40, 60, 900, 500), true};
        QVERIFY(state.save(placement));
        QCOMPARE(state.load(), std::optional(placement));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700);
        // Each of these has to load as nothing: text that is no JSON, a width of 0, a number
        // written as a string, and an object without any of the keys behind 5000 spaces.
        for (const QByteArray &garbage :
             {QByteArray("not json"), QByteArray("{\"x\":1,\"y\":2,\"width\":0,\"height\":5}"),
              QByteArray("{\"x\":\"1\",\"y\":2,\"width\":3,\"height\":5}"),
              QByteArray(5000, ' ') + "{}"}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
            file.close();
            QCOMPARE(state.load(), std::nullopt);
        }
    }

    void secondStartRaisesTheFirst() {
        QTemporaryDir runtime;
        const QString folder = runtime.filePath("zeltoplayer");
        SingleInstance first(folder);
        // The role has to be taken before the probe starts, or the probe could become the primary
        // itself.
        QCOMPARE(first.start(), SingleInstance::Role::Primary);
        QCOMPARE(modeOf(folder), 0700);
        QVERIFY(SingleInstance::ownedByUser(first.socketPath()));
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        Probe second(folder);
        // The probe blocks until the first has read its request, so the loop must run.
        QTRY_COMPARE_WITH_TIMEOUT(second.process.state(), QProcess::NotRunning, 15000);
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(second.said().trimmed(), QByteArray("forwarded"));
        // The signal may come after the probe has ended, so the count is polled.
        QTRY_COMPARE(raised.count(), 1);
    }

    void aPlayerThatDiedLeavesNoObstacle() {
        QTemporaryDir runtime;
        const QString folder = runtime.filePath("zeltoplayer");
        {
            Probe crashed(folder);
            QVERIFY(crashed.says("primary"));
            // A killed process cannot clean up, so its socket file stays behind as after a crash.
            crashed.process.kill();
            crashed.process.waitForFinished();
        }
        // Makes sure there is a leftover at all; without it the start below would prove nothing.
        QVERIFY(QFileInfo::exists(folder + "/instance"));
        SingleInstance next(folder);
        QCOMPARE(next.start(), SingleInstance::Role::Primary);
    }

    void onlyTheUsersOwnSocketIsTrusted() {
        QTemporaryDir runtime;
        const QString folder = runtime.filePath("zeltoplayer");
        Probe first(folder);
        // Waiting for the role makes sure the socket exists before its folder is opened up.
        QVERIFY(first.says("primary"));
        // Opened to others, the folder could hold a socket someone else planted.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                                  QFileDevice::ReadOther));
        // The socket still belongs to the user; the folder's mode alone turns the answer to no.
        QVERIFY(!SingleInstance::ownedByUser(folder + "/instance"));
        // A link in the socket's place is not followed.
        const QString other = runtime.filePath("other");
        QDir().mkdir(other);
        // With this folder private, the link is the one thing left to refuse.
        QFile::setPermissions(other, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
        QVERIFY(QFile::link(folder + "/instance", other + "/instance"));
        QVERIFY(!SingleInstance::ownedByUser(other + "/instance"));
        // The start has to report failure, neither replacing the link nor handing over to the
        // probe that still runs behind it.
        QCOMPARE(SingleInstance(other).start(), SingleInstance::Role::Failed);
    }

    void windowOpensAtItsPlaceAndSize() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            QStandardPaths::findExecutable("xwininfo").isEmpty())
            QSKIP("needs an X display and xwininfo");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Fresh folders make this a first start with no saved window, and keep the user's own data
        // and any running player out of the test.
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        // Nothing listens there: the start-up sync fails fast and the setup page follows.
        env.insert("ZELTO_VENDOR_SITE", "http://127.0.0.1:9");
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(ZELTO_PLAYER_PATH, {"--ignored-argument"});
        QVERIFY(player.waitForStarted());

        QMap<QString, QString> info;
        // A generous bound: on a loaded machine the software renderer takes its time.
        QElapsedTimer waited;
        waited.start();
        // Stops when the window shows, when the player has ended, or after 90 seconds. The check
        // below tells success from the other two.
        while ((info = windowInfo("zeltoplayer")).value("Map State") != "IsViewable" &&
               player.state() == QProcess::Running && waited.elapsed() < 90000)
            QTest::qWait(100);
        if (info.value("Map State") != "IsViewable") {
            qWarning().noquote() << "after" << waited.elapsed() << "ms the window is"
                                 << (info.isEmpty() ? QStringLiteral("not there")
                                                    : info.value("Map State"))
                                 << "\nthe player's threads:\n"
                                 << threadsOf(player.processId()) << "the player said:\n"
                                 << player.readAllStandardError().right(4000);
            QFAIL("the player's window did not open");
        }
        // With nothing saved, the window takes the same rectangle as the "first start on a large
        // screen" row.
        QCOMPARE(info.value("Absolute upper-left X"), QString("10"));
        QCOMPARE(info.value("Absolute upper-left Y"), QString("10"));
        QCOMPARE(info.value("Width"), QString("1280"));
        QCOMPARE(info.value("Height"), QString("720"));
        QCOMPARE(player.state(), QProcess::Running);

        // A second start hands over to the running player and ends at once.
        QProcess second;
        // The same environment gives both starts the same runtime folder.
        second.setProcessEnvironment(env);
        second.start(ZELTO_PLAYER_PATH);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(player.state(), QProcess::Running);
        player.kill();
        player.waitForFinished();
    }
};

// A QCoreApplication is enough: the placement tests work on plain rectangles, and the one real
// window belongs to another process.
QTEST_GUILESS_MAIN(HostTest)
#include "host_test.moc"
