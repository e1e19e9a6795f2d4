#include "main.h"
#include "screens/privacy_ui.h"
#include "services/service_api.h"
#include "support/fake_vendor_service.h"
#include "support/recording_navigator.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zelto;
using Kind = LegalLine::Kind;

// QTest keeps column values by meta type, so the list must be known there before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(QList<LegalLine>)

namespace {

class RecordingLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class LegalTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FakeVendorService> m_service;
    // Belongs to the fixture because the platform keeps a plain pointer to it after init()
    // returns.
    RecordingLauncher m_launcher;

private Q_SLOTS:
    void init() {
        m_service = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_service->site().toUtf8());
        // Two seconds is shorter than the five QTRY_COMPARE waits by default, so a timed-out call
        // can still show up as a state.
        ServiceApi::setTimeLimit(std::chrono::milliseconds(2000));
        m_launcher.opened.clear();
        Platform services;
        services.urls = &m_launcher;
        setPlatform(services);
    }

    void layout_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<LegalLine>>("lines");
        // The leading blank line is skipped and the outer blanks go, but the hyphen stays: the
        // title rule wins over the bullet rule.
        QTest::newRow("first line is the title, whatever it is")
            << "\n  - just a dash line  \n\nbody"
            << QList<LegalLine>{{Kind::Title, "- just a dash line"}, {Kind::Paragraph, "body"}};
        // Case is ignored but spacing is not: two blanks between the words make a plain paragraph.
        QTest::newRow("last updated in any case")
            << "T\nLAST UPDATED: 1 May\nLast updated 2 May\nlast  updated"
            << QList<LegalLine>{{Kind::Title, "T"},
                                {Kind::Updated, "LAST UPDATED: 1 May"},
                                {Kind::Updated, "Last updated 2 May"},
                                {Kind::Paragraph, "last  updated"}};
        // A heading needs both the number with its dot and capitals throughout; either alone gives
        // a paragraph. Inner double blanks are kept.
        QTest::newRow("numbered capitals are headings")
            << "T\n2. DATA WE COLLECT\n10.  USE OF COOKIES & SIMILAR (EU/UK): RULES\n"
               "2. Data we collect\nDATA WE COLLECT\n3. Abc"
            << QList<LegalLine>{{Kind::Title, "T"},
                                {Kind::Heading, "2. DATA WE COLLECT"},
                                {Kind::Heading, "10.  USE OF COOKIES & SIMILAR (EU/UK): RULES"},
                                {Kind::Paragraph, "2. Data we collect"},
                                {Kind::Paragraph, "DATA WE COLLECT"},
                                {Kind::Paragraph, "3. Abc"}};
        // Indentation is removed before the test for "- ", and the marker itself is dropped from
        // the text.
        QTest::newRow("bullets need a space after the hyphen")
            << "T\n- one item\n-no space\n  - indented item"
            << QList<LegalLine>{{Kind::Title, "T"},
                                {Kind::Bullet, "one item"},
                                {Kind::Paragraph, "-no space"},
                                {Kind::Bullet, "indented item"}};
        QTest::newRow("CRLF reads like LF") << "Title\r\n\r\n1. TERMS\r\n- a\r\ntext\r\n"
                                            << QList<LegalLine>{{Kind::Title, "Title"},
                                                                {Kind::Heading, "1. TERMS"},
                                                                {Kind::Bullet, "a"},
                                                                {Kind::Paragraph, "text"}};
        // Blank lines alone give no lines at all, not an empty title.
        QTest::newRow("empty") << "\r\n \n" << QList<LegalLine>{};
    }

    void layout() {
        QFETCH(QString, text);
        QFETCH(QList<LegalLine>, lines);
        QCOMPARE(LegalText::layout(text), lines);
    }

    void showsThePageFromTheService() {
        m_service->setLegalPage("privacy", "Privacy", "Privacy Policy\n1. WHAT WE KEEP\n- little");
        LegalScreen screen("privacy");
        // The title follows from the page name, so it is there before anything is loaded.
        QCOMPARE(screen.titleKey(), QString("Privacy Policy"));
        screen.load();
        // The answer can only arrive through the event loop, so loading is still visible here.
        QCOMPARE(screen.state(), QString("loading"));
        QTRY_COMPARE(screen.state(), QString("shown"));
        QCOMPARE(screen.lines().size(), 3);
        QCOMPARE(screen.lines().at(1).toMap().value("kind").toString(), QString("heading"));
        QCOMPARE(screen.address(), m_service->site() + "/player/privacy-policy");
    }

    void failureOffersRetryAndTheBrowser() {
        m_service->setLegalPage("terms", "Terms", "Terms\nbody");
        m_service->setFault(test::FakeVendorService::Fault::Refused);
        // An unknown page name falls back to the terms.
        LegalScreen screen("anything else");
        QCOMPARE(screen.page(), QString("terms"));
        QCOMPARE(screen.titleKey(), QString("Terms & Conditions"));
        screen.load();
        // The page exists, yet the refusal decides the outcome, and its text is passed on to the
        // user.
        QTRY_COMPARE(screen.state(), QString("failed"));
        QCOMPARE(screen.message(), QString(test::FakeVendorService::kRefusal));

        screen.openInBrowser();
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl(m_service->site() + "/player/terms")});

        m_service->setFault(test::FakeVendorService::Fault::None);
        // Retrying reuses the same screen, so the old refusal text has to be gone once the page
        // shows.
        screen.load();
        QCOMPARE(screen.state(), QString("loading"));
        screen.load(); // a second tap while loading asks nothing more
        QTRY_COMPARE(screen.state(), QString("shown"));
        QCOMPARE(screen.message(), QString());
    }

    // Unlike a refusal, this fault brings no text for the user, so the message stays empty.
    void unreachableServiceFailsWithoutMessage() {
        m_service->setFault(test::FakeVendorService::Fault::NotFound);
        LegalScreen screen("terms");
        screen.load();
        QTRY_COMPARE(screen.state(), QString("failed"));
        QCOMPARE(screen.message(), QString());
    }

    void openingPushesAPage() {
        test::RecordingNavigator nav;
        // The temporary LegalPages is gone after this statement; the opened screen has to work
        // without it.
        LegalPages().open(&nav, "terms");
        QCOMPARE(nav.openedLog.size(), 1);
        QCOMPARE(nav.openedLog.first().view, LegalScreen::viewUrl());
        // The cast gives null for any other class, and the check below ends the test before the
        // pointer is used.
        auto *screen = qobject_cast<LegalScreen *>(nav.openedLog.first().screen);
        QVERIFY(screen);
        QCOMPARE(screen->state(), QString("loading"));
    }
};

QTEST_MAIN(LegalTest)
#include "legal_test.moc"
