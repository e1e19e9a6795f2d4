/*
 * Checks the translations against the embedded tables: exact key lookup, coverage of every key,
 * plural forms, and the change of language through the store. Where only the lookup matters, a
 * test sets the language on the shared AppState directly; where saving and layout direction
 * matter, it awaits the free function setLang. The store is opened once, before the tests. The
 * current language outlives a test, so those that depend on it set it first.
 */
#include "core/app_state.h"
#include "core/i18n.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/scratch.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// The message sources of one of the embedded translation files, read back from its .ts file.
QStringList sourcesOf(const QString &code) {
    QFile file(QStringLiteral(ZELTO_SOURCE_DIR "/app/i18n/") + code + ".ts");
    // An unreadable file gives an empty list. The caller checks for two known keys first, so that
    // empty lists cannot pass as equal.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    QXmlStreamReader xml(&file);
    // readNextStartElement also returns false at a closing tag, so atEnd decides when to stop and
    // readNext below steps past that tag. A parse error counts as the end too, so broken XML
    // cannot loop forever.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            out.append(xml.readElementText());
        else if (!xml.isStartElement())
            xml.readNext();
    }
    return out;
}

} // namespace

// The scratch folder is a member so that it outlasts initTestCase and stays there for the store
// through all the tests.
class I18nTest : public QObject {
    Q_OBJECT
    test::Scratch m_dir;

private Q_SLOTS:
    void initTestCase() {
        test::awaitOr(Store::init(m_dir.path(), nullptr), 30s, "the store to open");
    }

    void looksUpExactKeysOnly_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fr") << "fr"
                            << "Settings"
                            << "Paramètres";
        QTest::newRow("es") << "es"
                            << "Movies"
                            << "Películas";
        QTest::newRow("ar") << "ar"
                            << "Settings"
                            << "الإعدادات";
        // "LIVE TV" has an entry of its own beside "Live TV"; it is not made by upper-casing
        // another translation.
        QTest::newRow("upper and lower are different keys") << "fr"
                                                            << "LIVE TV"
                                                            << "TV EN DIRECT";
        QTest::newRow("case differs: stays English") << "fr"
                                                     << "settings"
                                                     << "settings";
        // The key here has two spaces, and lookup does not normalise them, so the text comes back
        // as given.
        QTest::newRow("spacing differs: stays English") << "es"
                                                        << "Live  TV"
                                                        << "Live  TV";
        QTest::newRow("English has no table") << "en"
                                              << "Settings"
                                              << "Settings";
        QTest::newRow("unknown language") << "de"
                                          << "Settings"
                                          << "Settings";
        QTest::newRow("service message not in the table") << "fr"
                                                          << "Playlist limit reached"
                                                          << "Playlist limit reached";
        // The adjacent literals join into one string, and the whole text is a single key.
        QTest::newRow("the two-sentence key")
            << "es"
            << "This removes your playlists, favorites and settings from this device, and "
               "deletes your personal data on our server. This cannot be undone."
            << "Se eliminarán tus listas, favoritos y ajustes de este dispositivo, y se "
               "borrarán tus datos personales de nuestro servidor. Esta acción no se puede "
               "deshacer.";
    }

    void looksUpExactKeysOnly() {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // This form of tr() takes no language and follows the one set here.
        AppState::instance()->setLang(lang);
        QCOMPARE(zelto::tr(text), expected);
    }

    void everyKeyIsTranslatedInEveryLanguage() {
        const QStringList keys = sourcesOf("fr");
        // The ampersand is written as an entity in XML, so finding this key also shows that the
        // reader decodes it.
        QVERIFY(keys.contains("Terms & Conditions"));
        QVERIFY(keys.contains("TV guide / catch-up"));
        for (const QString &code : QStringList{"ar", "fr", "es"}) {
            // The lists are compared in order, so a key that is missing, added, repeated or moved
            // in one language fails here.
            QCOMPARE(sourcesOf(code), keys);
            // The compiled, embedded table answers every key.
            QTranslator embedded;
            QVERIFY(embedded.load(":/i18n/" + code + ".qm"));
            for (const QString &key : keys) {
                // translate() gives an empty string for a key the table lacks; the message then
                // names the language and the key.
                QVERIFY2(!embedded.translate("zelto", key.toUtf8().constData()).isEmpty(),
                         qPrintable(code + ": " + key));
            }
        }
        // Keys that differ only in case must not share one translation.
        QVERIFY(I18n().tr("LIVE TV", "fr") != I18n().tr("Live TV", "fr"));
    }

    void setLangStoresFirstThenSwitches() {
        AppState::instance()->setLang("en");
        // The spy starts after the switch to English, so it counts only the changes that follow.
        QSignalSpy changed(AppState::instance(), &AppState::langChanged);
        test::awaitOr(setLang("ar"), 30s, "the language change");
        QCOMPARE(Store::lang(), QString("ar"));
        QCOMPARE(appLang(), QString("ar"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        test::awaitOr(setLang("ar"), 30s, "the language change");
        // Setting the current language again completes but emits no second signal.
        QCOMPARE(changed.count(), 1);

        test::awaitOr(setLang("es"), 30s, "the language change");
        // Coming straight from Arabic, this shows that the direction is also turned back.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        test::awaitOr(setLang("fr"), 30s, "the language change");
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }

    void countedTextsTakeTheLanguagesPluralForm_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("form");
        QTest::newRow("0") << 0 << "zero:0";
        QTest::newRow("1") << 1 << "one:1";
        QTest::newRow("2") << 2 << "two:2";
        QTest::newRow("3") << 3 << "few:3";
        QTest::newRow("10") << 10 << "few:10";
        QTest::newRow("11") << 11 << "many:11";
        QTest::newRow("99") << 99 << "many:99";
        // From 100 on, the last two digits decide: 103 leaves 3 and is "few", while 100 and 102
        // leave 0 and 2 and are "other", because "zero", "one" and "two" apply to those exact
        // numbers alone.
        QTest::newRow("100") << 100 << "other:100";
        QTest::newRow("102") << 102 << "other:102";
        QTest::newRow("103") << 103 << "few:103";
        QTest::newRow("1000") << 1000 << "other:1000";
    }

    void countedTextsTakeTheLanguagesPluralForm() {
        QFETCH(int, n);
        QFETCH(QString, form);
        QTranslator arabic;
        // The texts in this table name their own plural form, so "few:3" shows both which form was
        // picked and that %n was filled in.
        QVERIFY(arabic.load(":/plural/plural_ar.qm"));
        // The second comparison makes no singular: for 1 it expects "1 days remaining". The proper
        // English singular is checked in countedTextsInEnglish.
        QCOMPARE(Translations::lookupIn(&arabic, "%n days remaining", n), form);
        // Without a table the English text stands, with its count.
        QCOMPARE(Translations::lookupIn(nullptr, "%n days remaining", n),
                 QString::number(n) + " days remaining");
    }

    void countedTextsInEnglish_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1 day remaining";
        QTest::newRow("2") << 2 << "2 days remaining";
        QTest::newRow("0") << 0 << "0 days remaining";
    }

    void countedTextsInEnglish() {
        QFETCH(int, n);
        QFETCH(QString, text);
        AppState::instance()->setLang("en");
        QCOMPARE(zelto::tr("%n days remaining", n), text);
        // Passing the language explicitly has to give the same text as following the current one.
        QCOMPARE(I18n().tr(QStringLiteral("%n days remaining"), QStringLiteral("en"), n), text);
    }

    void languagesInSettingsOrder() {
        QStringList shown;
        // Joining code and name lets one comparison check the order, the codes and each language's
        // name for itself.
        for (const Language &language : Translations::languages())
            shown.append(language.code + "=" + language.name);
        QCOMPARE(shown, QStringList({"en=English", "ar=العربية", "fr=Français", "es=Español"}));
    }
};

QTEST_MAIN(I18nTest)
#include "i18n_test.moc"
