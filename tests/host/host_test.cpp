#include "title_bar_theme.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using zelto::host::TitleBarTheme;
using zelto::host::titleBarTheme;

Q_DECLARE_METATYPE(TitleBarTheme)

namespace {

// What xwininfo reports about the window with this title, or nothing yet.
QMap<QString, QString> windowInfo(const QString &title) {
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-name", title});
    xwininfo.waitForFinished();
    QMap<QString, QString> info;
    const auto lines = QString::fromUtf8(xwininfo.readAllStandardOutput()).split('\n');
    static const QRegularExpression field("^\\s*([^:]+):\\s*(.*)$");
    for (const QString &line : lines) {
        const auto match = field.match(line);
        if (match.hasMatch())
            info.insert(match.captured(1).trimmed(), match.captured(2).trimmed());
    }
    return info;
}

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

    void windowOpensAtItsPlaceAndSize() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            QStandardPaths::findExecutable("xwininfo").isEmpty())
            QSKIP("needs an X display and xwininfo");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        // Nothing listens there: the start-up sync fails fast and the setup page follows.
        env.insert("ZELTO_VENDOR_SITE", "http://127.0.0.1:9");
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(ZELTO_PLAYER_PATH, {"--ignored-argument"});
        QVERIFY(player.waitForStarted());

        QMap<QString, QString> info;
        // A generous bound: on a loaded machine the software renderer takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(
            (info = windowInfo("zeltoplayer")).value("Map State") == "IsViewable", 90000);
        QCOMPARE(info.value("Absolute upper-left X"), QString("10"));
        QCOMPARE(info.value("Absolute upper-left Y"), QString("10"));
        QCOMPARE(info.value("Width"), QString("1280"));
        QCOMPARE(info.value("Height"), QString("720"));
        QCOMPARE(player.state(), QProcess::Running);
        player.kill();
        player.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(HostTest)
#include "host_test.moc"
