#include "core/app_state.h"
#include "core/i18n.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

using namespace zelto;

namespace {

// Where each character of `text` is drawn, as a Text item lays it out: one line, direction
// taken from the text itself.
struct Laid {
    QString text;
    QTextLayout layout;
    explicit Laid(const QString &shown) : text(shown), layout(shown, QGuiApplication::font()) {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
    }
    // The left edge of the glyph drawn for the character at `at`.
    qreal left(qsizetype at) const {
        const QList<QGlyphRun> runs = layout.glyphRuns(int(at), 1);
        if (runs.isEmpty() || runs.front().positions().isEmpty())
            qFatal("no glyph for character %d of the shown text", int(at));
        return runs.front().positions().front().x();
    }
    qsizetype find(const QString &piece) const {
        const qsizetype at = text.indexOf(piece);
        if (at < 0)
            qFatal("'%s' is not in the shown text", qPrintable(piece));
        return at;
    }
};

} // namespace

class BidiTextTest : public QObject {
    Q_OBJECT

private slots:
    void numbersInTheLanguagesFormat_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("decimal");
        QTest::newRow("en") << "en"
                            << "1234"
                            << "5.5";
        QTest::newRow("fr") << "fr"
                            << "1234"
                            << "5,5";
        QTest::newRow("es") << "es"
                            << "1234"
                            << "5,5";
        QTest::newRow("ar") << "ar"
                            << "١٢٣٤"
                            << "٥٫٥";
    }
    void numbersInTheLanguagesFormat() {
        QFETCH(QString, lang);
        QFETCH(QString, count);
        QFETCH(QString, decimal);
        QCOMPARE(LocalFormat::number(1234, lang), count);
        QCOMPARE(LocalFormat::decimal(5.5, 1, lang), decimal);
        QCOMPARE(I18n().number(1234, lang), count);
    }

    // An address inside an Arabic sentence keeps its own order: "127.0.0.1:8473/playlist" is
    // drawn with the host on the left and "playlist" on the right, as typed.
    void addressReadsInOrderInArabic_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }
    void addressReadsInOrderInArabic() {
        QFETCH(QString, lang);
        const QString address = QStringLiteral("127.0.0.1:8473/playlist");
        const Laid laid(Translations::lookup(lang, QStringLiteral("Go to %1 and enter"))
                            .arg(bidi::ltr(address)));
        const qsizetype at = laid.find(address);
        QVERIFY2(laid.left(at) < laid.left(at + address.indexOf(u':')), "the host before its port");
        QVERIFY2(laid.left(at + address.indexOf(u':')) < laid.left(at + address.indexOf(u'/')),
                 "the port before the path");
        QVERIFY2(laid.left(at + address.indexOf(u'/')) < laid.left(at + address.size() - 1),
                 "the path last");
    }

    // A title of the other script stays one piece, drawn as it is on its own, and comes first
    // in the interface's reading order.
    void titleOfTheOtherScriptStaysWhole_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::newRow("Arabic title, English") << "en" << QStringLiteral("نشرة الأخبار #3");
        QTest::newRow("Latin title, Arabic") << "ar" << QStringLiteral("Evening Headlines #3");
    }
    void titleOfTheOtherScriptStaysWhole() {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        const QString composed = bidi::line(
            Translations::lookup(lang, QStringLiteral("%1 - TV guide")).arg(bidi::isolate(title)),
            lang);
        const Laid laid(composed);
        const qsizetype at = laid.find(title);
        const qsizetype dash = composed.indexOf(QStringLiteral(" - "), at + title.size());
        const bool arabicTitle = title.front().direction() == QChar::DirAL;
        // The title is drawn in the order it has on its own: its neighbours do not reorder it.
        const Laid alone(title);
        for (qsizetype i = 0; i + 1 < title.size(); ++i) {
            QCOMPARE(laid.left(at + i) < laid.left(at + i + 1), alone.left(i) < alone.left(i + 1));
        }
        const qsizetype hash = at + title.indexOf(u'#');
        if (!arabicTitle)
            QVERIFY2(laid.left(at) < laid.left(hash), "the number at the Latin title's end");
        // The title comes first in the interface's reading order.
        const bool rtl = lang == QLatin1String("ar");
        for (qsizetype i = at; i < at + title.size(); ++i) {
            if (rtl)
                QVERIFY2(laid.left(i) > laid.left(dash), "the title right of the dash");
            else
                QVERIFY2(laid.left(i) < laid.left(dash), "the title left of the dash");
        }
    }

    void isolatesAreBalanced() {
        QCOMPARE(bidi::isolate(QStringLiteral("a")), QStringLiteral("\u2068a\u2069"));
        QCOMPARE(bidi::ltr(QStringLiteral("1")), QStringLiteral("\u20661\u2069"));
        QCOMPARE(bidi::isolate(QString()), QString());
        QCOMPARE(bidi::line(QStringLiteral("x"), QStringLiteral("ar")).front(), QChar(0x200F));
        QCOMPARE(bidi::line(QStringLiteral("x"), QStringLiteral("fr")).front(), QChar(0x200E));
    }
};

QTEST_MAIN(BidiTextTest)
#include "bidi_text_test.moc"
