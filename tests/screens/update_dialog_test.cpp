/*
 * Drives the update dialog with recorders in place of the real navigator and browser, so each
 * effect of a button can be read back as data. An init() before each test function and data row
 * hands the launcher to the platform services and builds a fresh navigator, so neither addresses
 * nor messages carry over. One test follows a coroutine that waits on the dialog until it is
 * dismissed; the other sends a table of addresses through the dialog's button and then through
 * UpdateLinks.
 */
#include "main.h"
#include "screens/update_dialog.h"
#include "support/recording_navigator.h"

#include <QTest>

#include <memory>

using namespace zelto;

namespace {

// Reports success for whatever it is given, so a refusal seen in these tests does not come from
// the launcher.
class RecordingLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

// The update dialog's buttons, and which download addresses reach the browser.
class UpdateDialogTest : public QObject {
    Q_OBJECT
    RecordingLauncher m_launcher;
    std::unique_ptr<test::RecordingNavigator> m_nav;

private Q_SLOTS:
    void init() {
        m_launcher.opened.clear();
        Platform services;
        services.urls = &m_launcher;
        setPlatform(services);
        m_nav = std::make_unique<test::RecordingNavigator>();
    }

    void downloadLeavesTheDialogOpenUntilLater() {
        bool finished = false;
        // The lambda takes its pointers as parameters, not captures: parameters are copied into
        // the coroutine's frame, while captures would die with the temporary lambda at the end of
        // this statement, with the coroutine still suspended.
        [](Navigator *nav, bool *finished) -> QCoro::Task<> {
            const UpdateInfo info{"2.1.0", "https://dl.example.net/setup-2.1.0.exe", ""};
            co_await showUpdateDialog(nav, info);
            *finished = true;
        }(m_nav.get(), &finished);
        auto *dialog = qobject_cast<UpdateDialog *>(m_nav->top());
        QVERIFY(dialog);
        QCOMPARE(m_nav->topKind(), Navigator::Kind::Dialog);
        QCOMPARE(dialog->version(), QString("2.1.0"));
        QVERIFY(dialog->download());
        QVERIFY(dialog->download());
        QCOMPARE(m_launcher.opened, (QList<QUrl>{QUrl("https://dl.example.net/setup-2.1.0.exe"),
                                                 QUrl("https://dl.example.net/setup-2.1.0.exe")}));
        QCOMPARE(m_nav->top(), dialog);
        QVERIFY(!finished);
        dialog->later();
        // The coroutine may resume through the event loop, so the check retries.
        QTRY_VERIFY(finished);
        QCOMPARE(m_nav->depth(), 0);
    }

    void onlyWebAddressesAreOpened_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://dl.example.net/a.exe" << true;
        QTest::newRow("http upper case") << "HTTP://dl.example.net/a.exe" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        // As a QUrl, the drive letter parses as the scheme "c".
        QTest::newRow("program") << "C:/Windows/System32/calc.exe" << false;
        QTest::newRow("ftp") << "ftp://dl.example.net/a.exe" << false;
        QTest::newRow("no host") << "https:///a.exe" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyWebAddressesAreOpened() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        auto *dialog = new UpdateDialog({"2.1.0", url, ""}, m_nav.get());
        [[maybe_unused]] auto shown = m_nav->showDialog(dialog, UpdateDialog::viewUrl());
        QCOMPARE(dialog->download(), opened);
        QCOMPARE(m_launcher.opened.size(), opened ? 1 : 0);
        QCOMPARE(m_nav->messages,
                 opened ? QStringList() : QStringList{"This download address cannot be opened."});
        // Runs after the checks on the launcher and the messages, because it may add to both.
        QCOMPARE(UpdateLinks().open(m_nav.get(), url), opened);
        m_nav->resetToFirst();
    }
};

QTEST_MAIN(UpdateDialogTest)
#include "update_dialog_test.moc"
