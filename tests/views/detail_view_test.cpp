#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/detail_screen.h"
#include "screens/gate.h"
#include "screens/navigator.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/http_server.h"
#include "support/scratch.h"
#include "support/scripted_source.h"
#include "support/view_driver.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Encodes a plain picture in memory, so the tests need no image files. The format is named in save
// because a buffer has no file suffix to derive it from.
QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The season is not stored in the item; the play action receives it as a separate argument. The
// title follows from the number, so 3 gives "Chapter 3".
ContentItem episode(const QString &id, int number) {
    ContentItem out;
    out.set(u"id", id);
    out.setNumber(u"episode_num", number);
    out.set(u"title", QStringLiteral("Chapter %1").arg(number));
    return out;
}

} // namespace

// The details page in the application's own window, by keyboard alone, in English and in
// Arabic: the first control has the focus, arrows go the way they point on screen, seasons and
// episodes are reached and scrolled into view, OK plays, Back leaves.
class DetailViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // The servers are declared before the view, so they are destroyed after it and outlive the
    // application that loads from them.
    test::FakeVendorService m_vendor;
    test::HttpServer m_images;
    std::unique_ptr<QQuickView> m_view;
    // Shared with the screens that openDetail creates. A test fills in its seasons before opening
    // the page.
    std::shared_ptr<test::ScriptedSource> m_source;
    int m_moviePlays = 0;
    // One "season/episode id" entry for each call, in call order, so a comparison checks the order
    // and number of plays too.
    QStringList m_episodePlays;
    bool m_fav = false;

    // No profile is saved, as the pages under test are pushed straight onto the navigator. The
    // language is left to the caller.
    void startApp() {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 720);
        m_view->setColor(QColor("#0B1220"));
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // The inherited helpers such as find, key and focused are given no window by the tests, so
        // they depend on this call.
        setWindow(m_view.get());
    }
    // Fetched anew each time because every startApp makes a new root object. Valid only between
    // startApp and cleanup.
    Navigator *navigator() {
        return qobject_cast<Navigator *>(
            m_view->rootObject()->property("navigator").value<QObject *>());
    }
    // Works for films and series alike; the flag tells the screen which it is. Playing starts no
    // player here, it only counts or records, so the details page stays in front after OK.
    DetailScreen *openDetail(const ContentItem &item, bool series) {
        DetailScreen::Actions actions;
        actions.isFav = [this] { return m_fav; };
        actions.toggleFav = [this] { return flipFav(this); };
        actions.onPlay = [this] { ++m_moviePlays; };
        actions.onPlayEpisode = [this](const ContentItem &ep, const QString &season) {
            m_episodePlays.append(season + "/" + ep.text(key::id));
        };
        auto *screen =
            new DetailScreen(item, series, m_source, QString(), std::move(actions), navigator());
        navigator()->push(screen, DetailScreen::view());
        // Waits for the page to come to rest, so that the keys sent next reach it.
        waitSettled();
        return screen;
    }
    // The object is passed as a parameter because a coroutine keeps its parameters in its own
    // frame, whereas a lambda coroutine would reach its captures through a closure that may be
    // gone. The co_return is what makes this a coroutine.
    static QCoro::Task<> flipFav(DetailViewTest *self) {
        self->m_fav = !self->m_fav;
        co_return;
    }

    // Maps through scrolling, scaling and parents to window coordinates. The item must not be
    // null.
    QRectF sceneRect(QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // The focused control shows whole inside the window.
    bool focusShows() {
        // Containment is exact, with no pixel of slack, and a window without a focused item counts
        // as a failure.
        QQuickItem *item = m_view->activeFocusItem();
        return item && QRectF(0, 0, m_view->width(), m_view->height()).contains(sceneRect(item));
    }

private Q_SLOTS:
    void initTestCase() {
        QQuickStyle::setStyle("Basic");
        Gate::setSyncOperation({});
        qputenv("ZELTO_VENDOR_SITE", m_vendor.site().toUtf8());
        const QByteArray poster = png({200, 300}, QColor("#2a9d8f"));
        const QByteArray backdrop = png({640, 360}, QColor("#e63946"));
        const QByteArray face = png({96, 96}, QColor("#f2cc8f"));
        // The handlers run long after initTestCase has returned, so each keeps its own copy of the
        // picture bytes.
        m_images.route("/poster.png", [poster](const test::Request &) {
            test::Response r = test::Response::text(poster);
            // The body is built with the text helper, so the content type is replaced to present
            // it as a picture.
            r.setHeader("Content-Type", "image/png");
            return r;
        });
        m_images.route("/backdrop.png", [backdrop](const test::Request &) {
            test::Response r = test::Response::text(backdrop);
            r.setHeader("Content-Type", "image/png");
            return r;
        });
        m_images.route("/face.png", [face](const test::Request &) {
            test::Response r = test::Response::text(face);
            r.setHeader("Content-Type", "image/png");
            return r;
        });
    }

    // Runs before each data row as well, so the English and the Arabic walk both count their plays
    // from zero.
    void init() {
        m_source = std::make_shared<test::ScriptedSource>();
        m_moviePlays = 0;
        m_episodePlays.clear();
        m_fav = false;
    }

    void cleanup() {
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    void keyboard_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void keyboard() {
        QFETCH(QString, lang);
        const bool rtl = lang == "ar";
        // The arrows follow the screen and not the reading order: going on to the next control is
        // Right in English and Left in Arabic.
        const Qt::Key forward = rtl ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key backward = rtl ? Qt::Key_Right : Qt::Key_Left;
        startApp();
        test::awaitOr(setLang(lang), 60s, "the language change");

        // A movie with its metadata and pictures.
        const QString title = "Lanterns " + lang;
        // Title, type and year match the item opened below. The language is part of the title, so
        // each row asks for its own entry. The second cast member has no photo, which covers that
        // case as well.
        m_vendor.setMetadata(
            title, "movie", "2020",
            QJsonObject{{"title", title},
                        {"runtime", 104},
                        {"genres", "Drama"},
                        {"overview", "A keeper of lanterns walks the harbour at night."},
                        {"rating", "7.4"},
                        {"poster", m_images.url("/poster.png").toString()},
                        {"backdrop", m_images.url("/backdrop.png").toString()},
                        {"cast_list",
                         QJsonArray{QJsonObject{{"name", "Ana Ruiz"},
                                                {"photo", m_images.url("/face.png").toString()}},
                                    QJsonObject{{"name", "Tom Hale"}}}}});
        ContentItem movie;
        movie.set(u"name", title);
        movie.set(u"year", "2020");
        movie.set(u"added", "1700000000");
        openDetail(movie, false);
        QTRY_COMPARE(focused(), QString("watchNow"));
        QTRY_VERIFY(!find("metadataSpinner"));
        QCOMPARE(find("detailTitle")->property("text").toString(), title);
        // Status 1 is Image.Ready, so the poster has really been fetched and decoded, not just
        // requested.
        QTRY_COMPARE(find("detailPoster")->childItems().first()->property("status").toInt(), 1);
        // The film icon stands in for a poster that cannot be loaded;
        // longTextsAndLargeCastStayInside checks that it then appears.
        QVERIFY(!find("filmIcon"));
        shot("detail-movie-" + lang);

        // The star stands on the reading side after "Watch Now", mirrored in Arabic.
        QQuickItem *watch = find("watchNow");
        QQuickItem *star = find("favoriteButton");
        // True exactly when the star is left of the button, which must hold in Arabic and must not
        // in English.
        QCOMPARE(sceneRect(star).center().x() < sceneRect(watch).center().x(), rtl);
        key(forward);
        QCOMPARE(focused(), QString("favoriteButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY(m_fav);
        key(backward);
        QCOMPARE(focused(), QString("watchNow"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QString("detailBack"));
        key(Qt::Key_Down);
        // Down from the back arrow may land on either control of the row, so both are accepted and
        // the next line moves to the wanted one.
        QVERIFY(focused() == "watchNow" || focused() == "favoriteButton");
        QVERIFY(moveTo(backward, "watchNow", 2));
        key(Qt::Key_Return);
        QCOMPARE(m_moviePlays, 1);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find("watchNow"));

        // A series of many seasons and a long season: chips and rows are reached by arrows and
        // scrolled into view.
        Seasons seasons;
        // The seasons come in text order, with "10" before "2" and the specials "0" first. Only
        // season 1 is long, with 24 episodes, so that its list runs past the window.
        for (const QString season : {"0", "1", "10", "2"}) {
            QList<ContentItem> episodes;
            const int count = season == "1" ? 24 : 3;
            // Ids join season, "0" and number: episode 1 of season 1 is "101" and episode 24 is
            // "1024".
            for (int n = 1; n <= count; ++n)
                episodes.append(episode(season + "0" + QString::number(n), n));
            seasons.append(Season{season, episodes});
        }
        m_source->seasons = seasons;
        ContentItem show;
        show.set(u"name", "Harbour " + lang);
        show.set(u"series_id", "77");
        show.set(u"plot", "A harbour town and its secrets.");
        show.set(u"zelto_type", "series");
        openDetail(show, true);
        QTRY_COMPARE(focused(), QString("watchNow"));
        QTRY_VERIFY(find("season_1"));
        QQuickItem *first = find("season_1");
        QQuickItem *specials = find("season_0");
        QVERIFY(specials);
        // Season 0 comes first in the data, yet its chip must stand after season 1 in reading
        // order.
        QCOMPARE(sceneRect(specials).center().x() < sceneRect(first).center().x(), rtl);
        shot("detail-series-" + lang);
        QVERIFY(moveTo(Qt::Key_Down, "season_1", 4));
        QVERIFY(moveTo(forward, "season_0", 4));
        key(Qt::Key_Return);
        // Row names count from 0, so three episodes end at episode_2. The absence of episode_3
        // shows that the list really changed to the short season.
        QTRY_VERIFY(find("episode_2") && !find("episode_3"));
        QVERIFY(moveTo(backward, "season_1", 4));
        key(Qt::Key_Return);
        QTRY_VERIFY(find("episode_23"));
        // episode_23 is the 24th and last row. The limit of 30 presses leaves room for the steps
        // from the chips into the list.
        QVERIFY(moveTo(Qt::Key_Down, "episode_23", 30));
        QVERIFY(focusShows());
        QVERIFY(find("detailFlick")->property("contentY").toReal() > 0);
        shot("detail-episodes-" + lang);
        key(Qt::Key_Return);
        QCOMPARE(m_episodePlays, QStringList{"1/1024"});
        // Back up to the top, then Back leaves.
        for (int i = 0; i < 40 && focused() != "watchNow" && focused() != "favoriteButton"; ++i)
            key(Qt::Key_Up);
        QVERIFY(moveTo(backward, "watchNow", 2));
        QVERIFY(focusShows());
        key(Qt::Key_Return);
        // "Watch Now" on a series plays episode 1 of season 1, not the specials that lead the
        // data. The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(m_episodePlays, (QStringList{"1/1024", "1/101"}));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find("watchNow"));
    }

    void longTextsAndLargeCastStayInside() {
        startApp();
        QJsonArray cast;
        // Photos alternate: odd entries have one, even entries have an empty string.
        for (int i = 0; i < 200; ++i)
            cast.append(QJsonObject{{"name", QString("Actor Number %1 With A Long Name").arg(i)},
                                    {"photo", i % 2 ? m_images.url("/face.png").toString() : ""}});
        // The year is empty because the item opened below carries none. The title comes to 252
        // characters and the overview to 4995, and the poster's address has nothing to serve it,
        // so the film icon must stay.
        m_vendor.setMetadata(
            "Saga", "movie", "",
            QJsonObject{{"title", QString("A Title That Goes On ").repeated(12)},
                        {"overview", QString("Supercalifragilistic saga. ").repeated(185)},
                        {"genres", QString("Genre, ").repeated(40)},
                        {"poster", "http://127.0.0.1:1/missing.png"},
                        {"cast_list", cast}});
        ContentItem item;
        item.set(u"name", "Saga");
        openDetail(item, false);
        QTRY_VERIFY(find("castStrip"));
        QVERIFY(find("filmIcon"));
        const QRectF window(0, 0, m_view->width(), m_view->height());
        const qreal right = window.right() + 0.5;
        // Only the left and right edges are checked, since the page may be taller than the window
        // and scrolls vertically.
        for (const char *name : {"detailTitle", "detailInfo", "detailPlot", "castStrip"}) {
            const QRectF r = sceneRect(find(name));
            QVERIFY2(r.left() >= 0 && r.right() <= right, name);
        }
        QQuickItem *strip = find("castStrip");
        // The height stays fixed however many entries there are, and the count below shows that
        // all 200 were kept.
        QCOMPARE(strip->height(), 112.0);
        QCOMPARE(strip->property("count").toInt(), 200);
        // The strip scrolls sideways rather than growing the page.
        QVERIFY(strip->property("contentWidth").toReal() > strip->width() * 10);
        QQuickItem *plot = find("detailPlot");
        QVERIFY(plot->height() > 200);
        shot("detail-bounded");

        // Below the last control, Down scrolls the page down to its end and Up back to the top
        // before it leaves for the back arrow.
        QQuickItem *flick = find("detailFlick");
        // The end is reached when the visible part touches the bottom of the content, with one
        // pixel of slack for fractional positions.
        const auto atEnd = [flick] {
            return flick->property("contentY").toReal() + flick->height() >=
                   flick->property("contentHeight").toReal() - 1;
        };
        // The limit turns a page that stops scrolling into a failed check below rather than an
        // endless loop.
        for (int i = 0; i < 30 && !atEnd(); ++i)
            key(Qt::Key_Down);
        QVERIFY(atEnd());
        // The focus has stayed on the row of buttons while Down moved the page beneath it.
        QVERIFY(focused() == "watchNow" || focused() == "favoriteButton");
        QVERIFY(sceneRect(find("detailFooter")).bottom() <= window.bottom() + 0.5);
        shot("detail-bounded-end");
        for (int i = 0; i < 30 && focused() != "detailBack"; ++i)
            key(Qt::Key_Up);
        QCOMPARE(focused(), QString("detailBack"));
        // By the time the focus reaches the back arrow, the page must be scrolled fully to the
        // top, not merely close to it.
        QCOMPARE(flick->property("contentY").toReal(), 0.0);
    }
};

QTEST_MAIN(DetailViewTest)
#include "detail_view_test.moc"
