/*
 * Runs the PIN and locked-category flows from start to finish, with the test giving the answers a
 * user would. A flow is launched with start(), which leaves it waiting on its dialog; the test
 * takes that dialog from the navigator through pinDialog(), types into it and closes it, then
 * collects the flow's answer with finish(). What the flow left behind is read back from Store,
 * which is reached through static calls and is therefore opened anew, without a PIN, before each
 * test.
 */
#include "screens/parental_control.h"
#include "services/provider_limits.h"
#include "services/source.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_xtream_panel.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// A flow started in the background whose result the test collects once it has finished.
template <typename T> struct Running {
    // Shared between this object and the coroutine that fills it, so the write has a valid target
    // even if the test has already dropped its Running.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
};

template <typename T> Running<T> start(QCoro::Task<T> task) {
    Running<T> running;
    // The task and the result pointer are passed as parameters because a coroutine keeps its
    // parameters in its own frame. Captures would live in the temporary lambda, which is gone at
    // the end of this statement while the coroutine may still be waiting.
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await task;
    }(std::move(task), running.result);
    return running;
}

} // namespace

// The PIN dialogs and the locked categories, driven through the recording navigator as a
// user would answer them.
class ParentalControlTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // Holds the screens the flows open; its openedLog also remembers those already closed, which
    // is how the tests count dialogs.
    std::unique_ptr<test::RecordingNavigator> m_nav;

    // The dialog on top, once the flow has opened it.
    PinDialog *pinDialog() {
        // Spins the event loop for up to 5 seconds, since a flow may need several turns before its
        // dialog appears. The result is null if the top screen is still something else, so callers
        // check it before use.
        if (!QTest::qWaitFor([this] { return qobject_cast<PinDialog *>(m_nav->top()); }, 5000))
            return nullptr;
        return qobject_cast<PinDialog *>(m_nav->top());
    }

    template <typename T> static T finish(const Running<T> &running) {
        [[maybe_unused]] const bool finished =
            QTest::qWaitFor([&running] { return running.done(); }, 5000);
        // On a timeout this returns T(), which for bool is the same false that a refused flow
        // gives. Tests that expect false therefore also check done().
        return running.result->value_or(T());
    }

    // Waits for the save, so the lines that follow can count on the PIN being in force.
    static void setPin(const QString &pin) {
        test::awaitOr(Store::setPin(pin), 30s, "the PIN saved");
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        // Each test gets a store at its own scratch path; a PIN left by the test before would make
        // flows ask when they should not.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_nav = std::make_unique<test::RecordingNavigator>();
        ProviderLimits::setRequest(5s);
    }

    void cleanup() {
        // The teardown runs in the reverse order of init: the navigator and its screens go before
        // the scratch object whose path the store was opened on.
        m_nav.reset();
        m_dir.reset();
    }

    void withoutAPinNothingIsAsked() {
        // With no PIN set the answer is true straight away, without a dialog.
        QVERIFY(test::awaitOr(ParentalControl::askPin(m_nav.get()), 30s, "the PIN answer"));
        QVERIFY(m_nav->openedLog.isEmpty());
        // The flow ends at the missing PIN, before any page is opened, so an empty source will do
        // here.
        const bool opened =
            test::awaitOr(ParentalControl::_lockCategories(m_nav.get(), m_nav.get(), "p1",
                                                           std::shared_ptr<Source>()),
                          30s, "the categories locked");
        QVERIFY(!opened);
        QVERIFY(m_nav->openedLog.isEmpty());
        QCOMPARE(m_nav->messages, QStringList{"Set a PIN first"});
        QCOMPARE(m_nav->durations, QList<int>{4000});
    }

    void wrongPinsNeverCloseThePromptNorLockOut() {
        setPin("2468");
        auto asked = start(ParentalControl::askPin(m_nav.get()));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("Enter PIN"));
        QVERIFY(dialog->checking());
        // Six characters are accepted when checking a PIN, although a new one is limited to four.
        QCOMPARE(dialog->maximumLength(), 6);
        // Besides plain misses, the list holds the right PIN with one digit too many (24680) and
        // one too few (246), so comparing only a prefix would not pass.
        for (const char *guess : {"1111", "0000", "2467", "24680", "246"}) {
            dialog->setText(guess);
            dialog->submit();
            QCOMPARE(dialog->error(), QString("Wrong PIN"));
            QCOMPARE(dialog->text(), QString(guess));
            QCOMPARE(m_nav->top(), dialog);
        }
        // After five wrong answers the right one is still taken, with no delay or limit in
        // between.
        dialog->setText("2468");
        dialog->confirm();
        QVERIFY(finish(asked));
        QCOMPARE(m_nav->depth(), 0);
        QVERIFY(Store::hasPin());
    }

    void cancellingOrDismissingGivesFalse() {
        setPin("2468");
        auto cancelled = start(ParentalControl::askPin(m_nav.get(), "Current PIN"));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("Current PIN"));
        // The right PIN is typed before cancelling, to show that cancel does not look at the text.
        dialog->setText("2468");
        dialog->cancel();
        QCOMPARE(finish(cancelled), false);
        QVERIFY(cancelled.done());

        auto dismissed = start(ParentalControl::askPin(m_nav.get()));
        QVERIFY(pinDialog());
        // Closes the dialog from outside, without a value; the flow has to read that as a refusal
        // and not wait on.
        m_nav->resetToFirst();
        QVERIFY(!finish(dismissed));
        QVERIFY(dismissed.done());
    }

    void newPinIsStoredOnlyAsItsHash() {
        auto set = start(ParentalControl::_setPin(m_nav.get()));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("New PIN (4 digits)"));
        QVERIFY(!dialog->checking());
        QCOMPARE(dialog->maximumLength(), 4);
        // The fifth digit is cut off by the limit of four, so 9753 is what gets saved.
        dialog->setText("97531");
        QCOMPARE(dialog->text(), QString("9753"));
        // Enter does nothing special on a new PIN; SAVE stores it.
        dialog->submit();
        QCOMPARE(m_nav->top(), dialog);
        dialog->confirm();
        QVERIFY(finish(set));
        QVERIFY(Store::checkPin("9753"));
        // The file is read directly below, so the pending write must have reached the disk first.
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        QFile prefs(m_dir->file("prefs.json"));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QByteArray stored = prefs.readAll();
        // The stored form is the SHA-256, in hex, of a fixed prefix, a bar and the PIN. The test
        // computes it independently, so a change to the prefix or the digest shows up here.
        const QByteArray hash =
            QCryptographicHash::hash("vidivi|9753", QCryptographicHash::Sha256).toHex();
        QVERIFY(stored.contains(hash));
        // The quotes matter: the bare digits could turn up by chance inside a hex digest, whereas
        // the quoted text matches only a JSON string.
        QVERIFY(!stored.contains("\"9753\""));
    }

    void newPinOfTheWrongLengthIsDroppedSilently() {
        auto set = start(ParentalControl::_setPin(m_nav.get()));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        // Three digits instead of four: confirm closes the dialog, the flow gives false, and the
        // user is told nothing.
        dialog->setText("123");
        dialog->confirm();
        QCOMPARE(finish(set), false);
        QVERIFY(set.done());
        QVERIFY(!Store::hasPin());
        QVERIFY(m_nav->messages.isEmpty());
    }

    void changingAsksForTheCurrentPinFirst() {
        setPin("2468");
        auto refused = start(ParentalControl::_setPin(m_nav.get()));
        PinDialog *current = pinDialog();
        QVERIFY(current);
        QCOMPARE(current->title(), QString("Current PIN"));
        current->cancel();
        QCOMPARE(finish(refused), false);
        QVERIFY(refused.done());
        // One entry means the dialog for the new PIN was not opened after the refusal.
        QCOMPARE(m_nav->openedLog.size(), 1);
        QVERIFY(Store::checkPin("2468"));

        auto changed = start(ParentalControl::_setPin(m_nav.get()));
        current = pinDialog();
        QVERIFY(current);
        current->setText("2468");
        current->submit();
        PinDialog *next = nullptr;
        // pinDialog() returns whichever PIN dialog is on top, which just after submit may still be
        // the old one. Polling until it is another dialog, and one that does not check, avoids
        // typing the new PIN into the wrong place.
        QTRY_VERIFY((next = pinDialog()) && next != current && !next->checking());
        next->setText("1357");
        next->confirm();
        QVERIFY(finish(changed));
        QVERIFY(Store::checkPin("1357"));
        QVERIFY(!Store::checkPin("2468"));
    }

    void removingKeepsTheLocksForALaterPin() {
        setPin("2468");
        test::awaitOr(Store::setLocked("p1", {"live:1", "movies:7"}), 30s,
                      "the locked categories saved");
        // Switched on beforehand so that the check below can show that removing the PIN turns it
        // off.
        Store::setShowLocked(true);
        auto removed = start(ParentalControl::_removePin(m_nav.get()));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("Enter PIN to remove"));
        dialog->setText("2468");
        dialog->confirm();
        QVERIFY(finish(removed));
        QVERIFY(!Store::hasPin());
        QVERIFY(!Store::showLocked());
        // A lock hides its category only while a PIN exists. The set itself is kept, so the same
        // category is hidden again as soon as a new PIN is saved.
        QVERIFY(!Store::isHidden("p1", "live:1"));
        QCOMPARE(Store::locked("p1"), (QSet<QString>{"live:1", "movies:7"}));
        setPin("0000");
        QVERIFY(Store::isHidden("p1", "live:1"));
    }

    void lockedCategoriesListsSectionsAndStoresEveryTick() {
        test::FakeXtreamPanel panel;
        // The movie categories cannot be read; the other sections still show.
        panel.answer("get_vod_categories",
                     [](const test::Request &) { return test::Response::text("oops", 500); });
        auto source = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        setPin("2468");
        // One lock lies in a section that will be listed and one in the section whose request
        // fails; the second must survive the edits below.
        test::awaitOr(Store::setLocked("p1", {"live:2", "movies:3"}), 30s,
                      "the locked categories saved");

        // Has to stay alive through the flow: the page is not opened once its caller is gone.
        QObject caller;
        auto flow = start(ParentalControl::_lockCategories(m_nav.get(), &caller, "p1", source));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QString("Enter PIN"));
        dialog->setText("2468");
        dialog->confirm();
        LockedCategories *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<LockedCategories *>(m_nav->top())));
        // Attached while the page is still loading, so that the changes made when the rows arrive
        // are checked too.
        QAbstractItemModelTester tester(page->rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m_nav->openedLog.last().kind, Navigator::Kind::Page);
        QVERIFY(page->loading());
        test::awaitOr(page->loaded(), 30s, "the page to load");
        QVERIFY(!page->loading());

        // Renders the rows as text: headings get a leading hash, categories a tick box.
        const auto rowsOf = [page] {
            QStringList out;
            LockedCategoryRows *rows = page->rows();
            for (int i = 0; i < rows->rowCount(); ++i) {
                const QModelIndex index = rows->index(i);
                const QString label = rows->data(index, LockedCategoryRows::LabelRole).toString();
                out.append(page->isHeading(i)
                               ? "# " + label
                               : label +
                                     (rows->data(index, LockedCategoryRows::CheckedRole).toBool()
                                          ? " [x]"
                                          : " [ ]"));
            }
            return out;
        };
        QCOMPARE(rowsOf(),
                 (QStringList{"# Live TV", "Live 1 [ ]", "Live 2 [x]", "Live 3 [ ]", "Live 4 [ ]",
                              "# Series", "Series 1 [ ]", "Series 2 [ ]", "Series 3 [ ]"}));

        // Row numbers count the headings: row 0 is Live TV, 1 to 4 are its channels' categories, 5
        // is Series and 6 to 8 are its categories. So 1 is Live 1, 2 is Live 2 and 8 is Series 3.
        page->toggle(1);
        page->setChecked(2, false);
        page->toggle(0); // a heading
        page->setChecked(8, true);
        QCOMPARE(rowsOf().mid(1, 3), (QStringList{"Live 1 [x]", "Live 2 [ ]", "Live 3 [ ]"}));
        QCOMPARE(rowsOf().last(), QString("Series 3 [x]"));
        // The locks of sections that could not be listed stay as they were.
        QCOMPARE(Store::locked("p1"), (QSet<QString>{"live:1", "series:3", "movies:3"}));
        QVERIFY(!flow.done());
        m_nav->close(page);
        QVERIFY(finish(flow));
    }

    void noPageOnceTheCallerHasClosed() {
        setPin("2468");
        auto caller = std::make_unique<QObject>();
        auto flow = start(ParentalControl::_lockCategories(m_nav.get(), caller.get(), "p1",
                                                           std::shared_ptr<Source>()));
        PinDialog *dialog = pinDialog();
        QVERIFY(dialog);
        // The caller goes away while the dialog is still open, so even the right PIN leads to
        // false and the log holds nothing but that dialog.
        caller.reset();
        dialog->setText("2468");
        dialog->confirm();
        QCOMPARE(finish(flow), false);
        QVERIFY(flow.done());
        QCOMPARE(m_nav->depth(), 0);
        QCOMPARE(m_nav->openedLog.size(), 1);
    }
};

QTEST_MAIN(ParentalControlTest)
#include "parental_control_test.moc"
