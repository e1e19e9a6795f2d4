/*
 * Checks the page of a single movie or series: how it merges the item's own fields, the panel's
 * details and the metadata service, and how it orders, labels and plays episodes. The static
 * helpers for year, rating, running time and date are tested on bare fixtures. The other tests
 * call open(), which pushes a page whose actions write to the fixture, then loaded(), and then
 * read the page's text. One fake vendor service serves the whole class, so init() resets its
 * faults and calls before each test, together with the static time limit.
 */
#include "core/app_state.h"
#include "screens/detail_screen.h"
#include "services/tmdb.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/recording_navigator.h"
#include "support/scripted_source.h"

#include <QDateTime>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;
using Fault = test::FakeVendorService::Fault;

namespace {

// Stops the whole run on a bad fixture: a helper that returns a value cannot use QVERIFY, and an
// empty item would fail later in a less obvious place.
ContentItem itemOf(const QByteArray &json) {
    const std::optional<ContentItem> item = ContentItem::fromJson(json);
    if (!item)
        qFatal("bad fixture: %s", json.constData());
    return *item;
}

// An undefined number or a null title leaves the field out altogether, while a null JSON number is
// written as null. episodesWithGapsAndDuplicatesStayAsSent() needs both forms.
ContentItem episode(const QString &id, const QJsonValue &num, const QString &title) {
    ContentItem out;
    out.set(u"id", id);
    if (!num.isUndefined())
        out.setValue(u"episode_num", num);
    if (!title.isNull())
        out.set(u"title", title);
    return out;
}

// Keeps the order given, since the order of the seasons is what the callers compare.
QStringList seasonKeys(const Seasons &seasons) {
    QStringList out;
    for (const Season &season : seasons)
        out.append(season.key);
    return out;
}

QStringList castNames(const QVariantList &rows) {
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value("name").toString());
    return out;
}

} // namespace

// One fixture stands in for the rest of the app: the page's actions count plays and flip the
// favourite here, and the tests read the results back.
class DetailScreenTest : public QObject {
    Q_OBJECT
    test::FakeVendorService m_vendor;
    std::unique_ptr<test::RecordingNavigator> m_nav;
    std::shared_ptr<test::ScriptedSource> m_source;
    // What the actions were asked to do.
    int m_moviePlays = 0;
    // Holding the season key beside the id shows that an episode was played from the season it was
    // listed under.
    QList<std::pair<QString, QString>> m_episodePlays; // episode id, season key
    bool m_fav = false;

    // Pushes the page on the navigator as the app would and returns a plain pointer to it. Without
    // a source of its own the test gets the scripted one, whose seasons it can fill before calling
    // this.
    DetailScreen *open(const ContentItem &item, bool series, const QString &image = {},
                       std::shared_ptr<Source> source = {}) {
        DetailScreen::Actions actions;
        actions.isFav = [this] { return m_fav; };
        // The lambda is not a coroutine itself but hands the fixture to flipFav(). A coroutine
        // lambda would read its captures through the lambda object, which may be gone by the time
        // it resumes.
        actions.toggleFav = [this]() -> QCoro::Task<> { return flipFav(this); };
        actions.onPlay = [this] { ++m_moviePlays; };
        actions.onPlayEpisode = [this](const ContentItem &ep, const QString &season) {
            m_episodePlays.append({ep.text(key::id), season});
        };
        // Not freed by the tests: resultsAfterClosingAreDropped() checks that closing the page
        // gets it deleted.
        auto *screen = new DetailScreen(item, series, source ? source : m_source, image,
                                        std::move(actions), m_nav.get());
        m_nav->push(screen, DetailScreen::view());
        return screen;
    }
    // Takes the fixture as a parameter because parameters are copied into the coroutine's frame
    // and stay valid there.
    static QCoro::Task<> flipFav(DetailScreenTest *self) {
        self->m_fav = !self->m_fav;
        co_return;
    }
    // Waits for the metadata first and the episodes second. A page with nothing to fetch passes
    // both waits at once.
    static void loaded(DetailScreen *screen) {
        QTRY_VERIFY2_WITH_TIMEOUT(!screen->metadataLoading(), "the metadata lookup to finish",
                                  15000);
        QTRY_VERIFY2_WITH_TIMEOUT(!screen->episodesLoading(), "the episodes to arrive", 15000);
    }

private Q_SLOTS:
    // Once is enough here, since a single fake service lives as long as the test object.
    void initTestCase() { qputenv("ZELTO_VENDOR_SITE", m_vendor.site().toUtf8()); }

    void init() {
        m_nav = std::make_unique<test::RecordingNavigator>();
        m_source = std::make_shared<test::ScriptedSource>();
        m_vendor.setFault(Fault::None);
        m_vendor.clearCalls();
        // Put back to a generous limit because itemOwnDataWithoutMetadata() cuts it to 300 ms and
        // the setting is static.
        Tmdb::setTimeLimit(std::chrono::milliseconds(10000));
        m_moviePlays = 0;
        m_episodePlays.clear();
        m_fav = false;
    }

    void yearOfTheItem_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("year");
        // The year is picked out of the surrounding text, so neither the word before it nor the
        // month and day after it matter.
        QTest::newRow("text around the year")
            << QByteArray(R"({"year":"Released 1999-05-01"})") << "1999";
        QTest::newRow("only releaseDate")
            << QByteArray(R"({"releaseDate":"2021-10-22"})") << "2021";
        QTest::newRow("release_date") << QByteArray(R"({"release_date":"2007"})") << "2007";
        // Four digits are not enough: 1850 is outside the accepted range and gives no year.
        QTest::newRow("out of range") << QByteArray(R"({"year":"1850"})") << QString();
        // The first present field decides, even when it holds no year.
        QTest::newRow("first present wins")
            << QByteArray(R"({"releaseDate":"2001","year":"unknown"})") << QString();
        QTest::newRow("a number") << QByteArray(R"({"year":2015})") << "2015";
        QTest::newRow("none") << QByteArray(R"({"name":"x"})") << QString();
        // The first day of 1970 is what panels write for a date they do not know.
        QTest::newRow("placeholder date")
            << QByteArray(R"({"releaseDate":"1970-01-01"})") << QString();
        // The placeholder is recognised despite the leading space and the time after it. "year" is
        // the field that decides, so 2001 is not used in its place.
        QTest::newRow("placeholder date and time")
            << QByteArray(R"({"year":" 1970-01-01 00:00:00","releaseDate":"2001"})") << QString();
        // A bare 1970 carries no day, so it is taken as a real year; only the full first day
        // counts as unknown.
        QTest::newRow("a real 1970") << QByteArray(R"({"year":"1970"})") << "1970";
        QTest::newRow("later in 1970") << QByteArray(R"({"release_date":"1970-03-02"})") << "1970";
    }
    void yearOfTheItem() {
        QFETCH(QByteArray, item);
        QFETCH(QString, year);
        // A missing year comes back as an empty optional and is compared as an empty string, as
        // the rows give it.
        QCOMPARE(DetailScreen::_year(itemOf(item)).value_or(QString()), year);
    }

    // Stars stand for half the rating out of 10. A remainder of .5 or more shows a half star and
    // is not rounded up to a full one, as 7.5 / 2 = 3.75 shows.
    void ratingStarsAndRunningTime_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QJsonValue>("metaRating");
        QTest::addColumn<double>("rating");
        QTest::addColumn<QStringList>("stars");
        const QString f = "full", h = "half", e = "empty";
        // The tile shows the rating out of 10; the page shows the same.
        QTest::newRow("ten-based as the tile shows it")
            << QByteArray(R"({"rating_5based":3,"rating":"7.4"})") << QJsonValue() << 7.4
            << QStringList{f, f, f, h, e};
        // 4.2 * 2 gives 8.4, and halving it again for the stars gives 4.2: four full ones, with .2
        // too small for a half.
        QTest::newRow("five-based doubled without a ten-based")
            << QByteArray(R"({"rating_5based":4.2})") << QJsonValue() << 8.4
            << QStringList{f, f, f, f, e};
        // A ten-based zero means unrated, so 2.5 * 2 = 5.0 is used, and 5.0 / 2 gives two full
        // stars and a half.
        QTest::newRow("five-based when the ten-based is zero")
            << QByteArray(R"({"rating_5based":"2.5","rating":"0"})") << QJsonValue() << 5.0
            << QStringList{f, f, h, e, e};
        QTest::newRow("both zero") << QByteArray(R"({"rating_5based":"0","rating":"0"})")
                                   << QJsonValue() << 0.0 << QStringList{e, e, e, e, e};
        // The ten-based text is read despite the spaces around it.
        QTest::newRow("ten-based when five-based is text")
            << QByteArray(R"({"rating_5based":"n/a","rating":" 7.5 "})") << QJsonValue() << 7.5
            << QStringList{f, f, f, h, e};
        // 9.1 / 2 is 4.55, so the fifth star is a half. The item's own value would have given 2.0.
        QTest::newRow("metadata wins") << QByteArray(R"({"rating_5based":1})") << QJsonValue(9.1)
                                       << 9.1 << QStringList{f, f, f, f, h};
        // Zero in the metadata counts as no rating, even as text, and the item's 1 is doubled to
        // 2.0.
        QTest::newRow("metadata zero falls back")
            << QByteArray(R"({"rating_5based":1})") << QJsonValue("0") << 2.0
            << QStringList{f, e, e, e, e};
        // The number is shown as sent, while the stars stop at five although 14 / 2 would ask for
        // seven.
        QTest::newRow("above the scale") << QByteArray(R"({"rating":"14"})") << QJsonValue() << 14.0
                                         << QStringList{f, f, f, f, f};
        // "NaN" would parse as a number in many readers; here it has to end up as no rating at
        // all.
        QTest::newRow("nothing") << QByteArray(R"({"rating":"NaN"})") << QJsonValue() << 0.0
                                 << QStringList{e, e, e, e, e};
    }
    void ratingStarsAndRunningTime() {
        QFETCH(QByteArray, item);
        QFETCH(QJsonValue, metaRating);
        QFETCH(double, rating);
        QFETCH(QStringList, stars);
        std::optional<QJsonObject> meta;
        // A default QJsonValue is null, not undefined, so the rows without a metadata rating pass
        // through here as well. They check that a null rating falls back to the item's own.
        if (!metaRating.isUndefined())
            meta = QJsonObject{{"rating", metaRating}};
        const double got = DetailScreen::_rating(itemOf(item), meta);
        QCOMPARE(got, rating);
        QCOMPARE(DetailScreen::starsFor(got), stars);
    }

    void runningTime_data() {
        QTest::addColumn<QJsonValue>("runtime");
        QTest::addColumn<QString>("text");
        // 125 is 2 * 60 + 5.
        QTest::newRow("125") << QJsonValue(125) << "2h 5m";
        QTest::newRow("45") << QJsonValue(45) << "45m";
        QTest::newRow("120 as text") << QJsonValue("120") << "2h 0m";
        QTest::newRow("59") << QJsonValue(59) << "59m";
        // An hour is where the hours part begins, and the minutes stay even when they are 0.
        QTest::newRow("60") << QJsonValue(60) << "1h 0m";
        // Zero minutes means the length is unknown, so nothing is shown instead of "0m".
        QTest::newRow("0") << QJsonValue(0) << QString();
        QTest::newRow("words") << QJsonValue("about an hour") << QString();
        QTest::newRow("absent") << QJsonValue() << QString();
    }
    void runningTime() {
        QFETCH(QJsonValue, runtime);
        QFETCH(QString, text);
        // One form in every language, as the rating and the dates have.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        for (const QString lang : {"en", "ar", "fr"}) {
            AppState::instance()->setLang(lang);
            QCOMPARE(DetailScreen::runningTime(runtime), text);
        }
    }

    // The stamp is made from noon in local time, and the date is expected back as that same local
    // day whatever time zone the test runs in.
    void dateAdded_data() {
        const qint64 at = QDateTime(QDate(2021, 3, 7), QTime(12, 0)).toSecsSinceEpoch();
        const QByteArray n = QByteArray::number(at);
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("date");
        QTest::newRow("added") << QByteArray(R"({"added":")" + n + R"("})") << "2021-03-07";
        QTest::newRow("last_modified when added is absent")
            << QByteArray(R"({"last_modified":)" + n + "}") << "2021-03-07";
        // The first field present decides, as with the year: a broken "added" gives no date
        // although "last_modified" holds a good one.
        QTest::newRow("added wins even when broken")
            << QByteArray(R"({"added":"x","last_modified":)" + n + "}") << QString();
        QTest::newRow("zero") << QByteArray(R"({"added":"0"})") << QString();
        QTest::newRow("negative") << QByteArray(R"({"added":"-5"})") << QString();
        // The text has to be a plain whole number; an exponent is refused even though 1.5e9 would
        // fall within a plausible range of seconds.
        QTest::newRow("decimal") << QByteArray(R"({"added":"1.5e9"})") << QString();
        QTest::newRow("absent") << QByteArray(R"({"name":"x"})") << QString();
    }
    void dateAdded() {
        QFETCH(QByteArray, item);
        QFETCH(QString, date);
        QCOMPARE(DetailScreen::_added(itemOf(item)), date);
    }

    void metadataWinsExceptTheDateAdded() {
        // Registered under the item's name, kind and year. The answer's own year and rating differ
        // from the item's on purpose, so the checks can tell which side a value came from.
        m_vendor.setMetadata(
            "Orbit (2019)", "movie", "2019",
            QJsonObject{{"title", "Orbit"},
                        {"year", "2018"},
                        {"runtime", "125"},
                        {"genres", "Drama, Sci-Fi"},
                        {"overview", "From the service."},
                        {"rating", "7.4"},
                        {"poster", "http://img/p.jpg"},
                        {"backdrop", "http://img/b.jpg"},
                        {"cast", "A, B"},
                        {"cast_list", QJsonArray{QJsonObject{{"name", "A"}, {"photo", "http://a"}},
                                                 "not a person", QJsonObject{{"name", "B"}}}}});
        ContentItem item;
        item.set(u"name", "Orbit (2019)");
        item.set(u"year", "2019");
        item.set(u"plot", "Own plot.");
        item.setNumber(u"rating_5based", 2);
        item.set(u"added", "1615118400");
        DetailScreen *screen = open(item, false, "http://own/icon.png");
        // The lookup has to be under way as soon as the page opens, before the event loop has run.
        QVERIFY(screen->metadataLoading());
        loaded(screen);
        QCOMPARE(screen->title(), QString("Orbit"));
        QCOMPARE(screen->poster(), QString("http://img/p.jpg"));
        QCOMPARE(screen->backdrop(), QString("http://img/b.jpg"));
        // 2018 is the service's year, not the item's 2019, and the runtime "125" becomes 2h 5m.
        QCOMPARE(screen->infoLine(), QString("2018  \u2022  2h 5m  \u2022  Drama, Sci-Fi"));
        QCOMPARE(screen->plot(), QString("From the service."));
        // Without the metadata the item's five-based 2 would have shown as 4.0.
        QCOMPARE(screen->ratingText(), QString("7.4"));
        {
            // The inner block ends the guard early, so the lines after it read the page in English
            // again.
            AppState::instance()->setLang("ar");
            const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
            QCOMPARE(screen->ratingText(), QString("7.4"));
        }
        QCOMPARE(screen->addedLine(), "Date Added: " + DetailScreen::_added(item));
        QVERIFY(screen->showCast());
        // The list entry that is not an object is passed over without losing the person after it.
        QCOMPARE(castNames(screen->castRows()), (QStringList{"A", "B"}));
        QCOMPARE(screen->footer(),
                 QString("This product uses the TMDB API but is not endorsed or certified by "
                         "TMDB."));
        const auto calls = m_vendor.calls("tmdb_info");
        QCOMPARE(calls.size(), 1);
        // The lookup is sent with the item's year; the 2018 in the answer affects what is shown,
        // not what was asked.
        QCOMPARE(calls.first().object.value("year").toString(), QString("2019"));

        screen->watchNow();
        QCOMPARE(m_moviePlays, 1);
    }

    // Each row takes a different way to having no metadata, and the page has to look the same in
    // all of them.
    void itemOwnDataWithoutMetadata_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("m3u");
        // Why the lookup found nothing never reaches the page, in any language.
        QTest::newRow("not found") << "Nowhere One" << int(Fault::None) << false;
        QTest::newRow("refused without a message")
            << "Nowhere Two" << int(Fault::RefusedWithoutMessage) << false;
        QTest::newRow("broken answer") << "Nowhere Three" << int(Fault::BrokenJson) << false;
        QTest::newRow("times out") << "Nowhere Four" << int(Fault::Slow) << false;
        QTest::newRow("playlist entry is never looked up")
            << "Nowhere Five" << int(Fault::None) << true;
    }
    void itemOwnDataWithoutMetadata() {
        QFETCH(QString, name);
        QFETCH(int, fault);
        QFETCH(bool, m3u);
        m_vendor.setFault(Fault(fault));
        // The slow answer takes 5000 ms against a limit of 300 ms, so that row ends in a timeout;
        // the delay has no part in the rows with other faults.
        m_vendor.setSlowDelayMs(5000);
        Tmdb::setTimeLimit(std::chrono::milliseconds(300));
        ContentItem item;
        item.set(u"name", name);
        item.set(u"year", "2004");
        item.set(u"plot", "Own plot.");
        item.set(u"rating", "6");
        item.set(u"added", "1615118400");
        if (m3u)
            item.set(u"zelto_type", "movie");
        DetailScreen *screen = open(item, false, "http://own/icon.png");
        // A playlist entry, marked by its zelto_type, is settled from the start; the other rows
        // begin with a lookup.
        QCOMPARE(screen->metadataLoading(), !m3u);
        loaded(screen);
        QVERIFY(!screen->metadata());
        QCOMPARE(screen->title(), name);
        QCOMPARE(screen->poster(), QString("http://own/icon.png"));
        QCOMPARE(screen->backdrop(), QString());
        // With the running time and genres missing, the year stands alone with no separators
        // around it.
        QCOMPARE(screen->infoLine(), QString("2004"));
        QCOMPARE(screen->plot(), QString("Own plot."));
        QCOMPARE(screen->ratingText(), QString("6.0"));
        // The stamp is noon UTC on 7 March 2021. Zones twelve hours or more ahead are already on
        // the 8th, so the last digit is left open.
        QVERIFY(screen->addedLine().startsWith("Date Added: 2021-03-0"));
        QVERIFY(!screen->showCast());
        QCOMPARE(screen->directorLine(), QString());
        QCOMPARE(screen->footer(), QString());
        // The playlist entry must not reach the service, and the other rows must have done so for
        // their failure to mean anything.
        QCOMPARE(m_vendor.calls("tmdb_info").isEmpty(), m3u);
    }

    // A panel's own details of a title stand in for the metadata service where it has none,
    // and fill only the gaps where it has some; a series' details come with its episodes.
    void panelDetailsFillWhatTheMetadataLacks_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("series");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QString>("infoLine");
        QTest::addColumn<QString>("plot");
        QTest::addColumn<QString>("director");
        QTest::addColumn<QString>("released");
        QTest::addColumn<QString>("castText");
        QTest::addColumn<QString>("rating");
        // The panel's full plot replaces the one in its list, and the year comes from its release
        // date. The rating is the item's ten-based 7.4, not 3 doubled.
        QTest::newRow("movie the service does not know")
            << QByteArray(R"({"name":"Panel Only","stream_id":5001,"rating":"7.4",)"
                          R"("rating_5based":3,"plot":"Cut list plot"})")
            << false << QJsonObject() << "2021  \u2022  1h 55m  \u2022  Drama, Thriller"
            << "The panel's own plot of movie 1."
            << "Director: Cy Dunn"
            << "Release date: 2021-10-22"
            << "Ann Lee, Bo Park"
            << "7.4";
        // Mixes three sources in one line: the item's year 2020 beats the panel's 2021, the
        // running time comes from the panel and the genre from the service. The cast text stays
        // empty because the service sent a list.
        QTest::newRow("movie the service knows in part")
            << QByteArray(R"({"name":"Half Known","stream_id":"5002","year":"2020"})") << false
            << QJsonObject{{"overview", "From the service."},
                           {"genres", "Sci-Fi"},
                           {"rating", "8.1"},
                           {"cast_list", QJsonArray{QJsonObject{{"name", "Dee Ray"}}}}}
            << "2020  \u2022  1h 55m  \u2022  Sci-Fi"
            << "From the service."
            << "Director: Cy Dunn"
            << "Release date: 2021-10-22" << QString() << "8.1";
        // The item has no year, plot or rating, so what is shown has to come out of the answer
        // that brings the episodes.
        QTest::newRow("series the service does not know")
            << QByteArray(R"({"name":"Panel Series","series_id":"701"})") << true << QJsonObject()
            << "2019  \u2022  45m  \u2022  Drama"
            << "The whole story of series 701."
            << "Director: Cy Dunn"
            << "Release date: 2019-01-01"
            << "Ann Lee, Bo Park"
            << "8.2";
        // Falls back to the item itself: its own plot, and 2 * 2 = 4.0 for the rating.
        QTest::newRow("movie the panel does not know either")
            << QByteArray(R"({"name":"Nobody Knows","stream_id":9999,"plot":"Own plot.",)"
                          R"("rating_5based":2})")
            << false << QJsonObject() << QString() << "Own plot." << QString() << QString()
            << QString() << "4.0";
    }
    void panelDetailsFillWhatTheMetadataLacks() {
        QFETCH(QByteArray, item);
        QFETCH(bool, series);
        QFETCH(QJsonObject, metadata);
        QFETCH(QString, infoLine);
        QFETCH(QString, plot);
        QFETCH(QString, director);
        QFETCH(QString, released);
        QFETCH(QString, castText);
        QFETCH(QString, rating);
        test::FakeXtreamPanel panel;
        auto account = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        const ContentItem title = itemOf(item);
        // Uses the same year helper as the page's item, so the entry is stored under the year the
        // lookup will ask for.
        if (!metadata.isEmpty())
            m_vendor.setMetadata(title.text(key::name), series ? "series" : "movie",
                                 DetailScreen::_year(title).value_or(QString()), metadata);
        DetailScreen *screen = open(title, series, "http://own/icon.png", account);
        QVERIFY(screen->metadataLoading());
        loaded(screen);
        // Waits for the metadata flag a second time: loaded() looks at it before the episodes, and
        // a series gets its panel details along with those.
        QTRY_VERIFY2_WITH_TIMEOUT(!screen->metadataLoading(), "the panel's details", 15000);
        // metadata() stands for the service's answer alone; details from the panel do not make it
        // present.
        QCOMPARE(bool(screen->metadata()), !metadata.isEmpty());
        QCOMPARE(screen->infoLine(), infoLine);
        QCOMPARE(screen->plot(), plot);
        QCOMPARE(screen->directorLine(), director);
        QCOMPARE(screen->releaseLine(), released);
        QCOMPARE(screen->castText(), castText);
        QCOMPARE(screen->showCast(), !castText.isEmpty() || !screen->castRows().isEmpty());
        QCOMPARE(screen->ratingText(), rating);
        // The credit line belongs to the service's data, so a page filled by the panel alone goes
        // without it.
        QCOMPARE(screen->footer().isEmpty(), metadata.isEmpty());
        QVERIFY(!screen->footer().contains("not found"));
        // One request for the details; a series' episodes come in the same answer.
        const QString action = series ? "get_series_info" : "get_vod_info";
        int asked = 0;
        for (const test::Request &request : panel.requests()) {
            const QString what = request.query.queryItemValue("action");
            QVERIFY2(what == action, qPrintable(what));
            ++asked;
            // The rows hold the stream id once as a number and once as text; both have to reach
            // the panel as the same plain digits.
            if (!series)
                QCOMPARE(request.query.queryItemValue("vod_id"), title.text(key::stream_id));
        }
        QCOMPARE(asked, 1);
        // The seasons come from the same single answer and are ordered by number, 2 before 10,
        // where text order would put 10 first.
        if (series)
            QCOMPARE(seasonKeys(screen->seasons()), (QStringList{"2", "10"}));
    }

    // The service knows this title but sends little. Absent fields have to stay blank, with no
    // "0.0" for the rating and no bare label for the date.
    void missingFieldsShowNothingOfTheirOwn() {
        m_vendor.setMetadata("Bare", "movie", "",
                             QJsonObject{{"genres", "Western"}, {"cast", "Someone"}});
        DetailScreen *screen = open(itemOf(R"({"name":"Bare"})"), false);
        loaded(screen);
        QVERIFY(screen->metadata());
        QCOMPARE(screen->title(), QString("Bare"));
        QCOMPARE(screen->poster(), QString());
        QCOMPARE(screen->infoLine(), QString("Western"));
        QCOMPARE(screen->plot(), QString());
        QCOMPARE(screen->ratingText(), QString());
        QCOMPARE(screen->addedLine(), QString());
        // A cast text without a list shows the heading over an empty strip.
        QVERIFY(screen->showCast());
        QVERIFY(screen->castRows().isEmpty());
        // With no year on the item the request leaves the field out instead of sending an empty
        // one.
        QVERIFY(m_vendor.calls("tmdb_info").first().object.value("year").isUndefined());
    }

    void seasonsInViewingOrder_data() {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("labels");
        // Sorted by value, since as text 10 would come before 2. Season 0 goes behind the numbered
        // ones even though the source sends it first.
        QTest::newRow("numbers as text")
            << QStringList{"0", "1", "10", "2"} << QStringList{"1", "2", "10", "0"}
            << QStringList{"Season 1", "Season 2", "Season 10", "Season 0"};
        // The number is found inside the name, so S1, 02 and Season 3 sort as 1, 2 and 3. Season 0
        // follows, and a name with no number comes last. The label puts "Season" before the key
        // unchanged, even when the key already has the word.
        QTest::newRow("names and zeros") << QStringList{"Extras", "Season 3", "02", "S1", "0"}
                                         << QStringList{"S1", "02", "Season 3", "0", "Extras"}
                                         << QStringList{"Season S1", "Season 02", "Season Season 3",
                                                        "Season 0", "Season Extras"};
        // Twenty nines do not fit in 64 bits, so reading the key into an ordinary integer would
        // lose its place behind 7.
        QTest::newRow("huge numbers")
            << QStringList{"99999999999999999999", "7"} << QStringList{"7", "99999999999999999999"}
            << QStringList{"Season 7", "Season 99999999999999999999"};
        // Bonus and Extras have no number to compare, so they need a stable order: the one the
        // source sent.
        QTest::newRow("source order among equals")
            << QStringList{"Bonus", "Extras", "1"} << QStringList{"1", "Bonus", "Extras"}
            << QStringList{"Season 1", "Season Bonus", "Season Extras"};
    }
    void seasonsInViewingOrder() {
        QFETCH(QStringList, source);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, labels);
        Seasons seasons;
        // Each season's episode id is built from its key, so the plays recorded below reveal the
        // season they came from.
        for (const QString &key : source)
            seasons.append(Season{key, {episode(key + "-1", 1, "First of " + key)}});
        m_source->seasons = seasons;
        DetailScreen *screen =
            open(itemOf(R"({"name":"Show","series_id":"9","zelto_type":"x"})"), true);
        loaded(screen);
        QCOMPARE(seasonKeys(screen->seasons()), shown);
        QCOMPARE(screen->selectedSeason(), shown.first());
        QStringList chips;
        for (const QVariant &row : screen->seasonRows())
            chips.append(row.toMap().value("label").toString());
        QCOMPARE(chips, labels);
        // For a series this plays the first episode of the selected season, which at the start is
        // the first one shown.
        screen->watchNow();
        screen->selectSeason(shown.last());
        screen->watchNow();
        // An unknown key leaves the selection where it was.
        screen->selectSeason("no such season");
        QCOMPARE(screen->selectedSeason(), shown.last());
        QCOMPARE(m_episodePlays,
                 (QList<std::pair<QString, QString>>{{shown.first() + "-1", shown.first()},
                                                     {shown.last() + "-1", shown.last()}}));
    }

    // Gaps in the numbers are not filled and repeated numbers are not merged; the rows keep the
    // order in which they were sent.
    void episodesWithGapsAndDuplicatesStayAsSent() {
        m_source->seasons = {Season{
            "1",
            {episode("a", 1, "Pilot"), episode("b", "2", "Two"), episode("c", 5, "Five"),
             episode("c2", 5, "Five"), episode("d", QJsonValue(QJsonValue::Undefined), "No number"),
             episode("e", 6, QString()), episode("f", QJsonValue(), "Null number")}}};
        DetailScreen *screen =
            open(itemOf(R"({"name":"Gaps","series_id":"3","zelto_type":"x"})"), true);
        loaded(screen);
        // Number and title are isolated so each keeps its order in either direction.
        const auto row = [](const QString &number, const QString &title) {
            // The mark U+200E makes the row run left to right whatever the title's script. U+2066
            // and U+2068 open the isolates around number and title, and U+2069 closes them. A
            // missing number gets no isolate.
            return QVariant(QStringLiteral("\u200E") +
                            (number.isEmpty() ? number : "\u2066" + number + "\u2069") +
                            ". \u2068" + title + "\u2069");
        };
        // An absent number and a null one look the same, and an episode without a title is called
        // "Episode".
        QCOMPARE(
            screen->episodeRows(),
            (QVariantList{row("1", "Pilot"), row("2", "Two"), row("5", "Five"), row("5", "Five"),
                          row("", "No number"), row("6", "Episode"), row("", "Null number")}));
        // The argument is a row index, not an episode number: index 3 is the second of the two
        // rows numbered 5. With seven rows, 7 is one past the end, and it and -1 are ignored.
        screen->playEpisode(3);
        screen->playEpisode(7);
        screen->playEpisode(-1);
        QCOMPARE(m_episodePlays, (QList<std::pair<QString, QString>>{{"c2", "1"}}));
    }

    void noEpisodesFound_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("empty") << false;
        QTest::newRow("failed") << true;
    }
    // A failed request has to leave the page in the same state as a show without episodes, and
    // both have to end the loading.
    void noEpisodesFound() {
        QFETCH(bool, fail);
        m_source->failEpisodes = fail;
        DetailScreen *screen =
            open(itemOf(R"({"name":"Empty","series_id":"4","zelto_type":"x"})"), true);
        loaded(screen);
        QVERIFY(screen->seasons().isEmpty());
        QVERIFY(!screen->selected());
        QVERIFY(screen->episodeRows().isEmpty());
        screen->watchNow();
        QVERIFY(m_episodePlays.isEmpty());
        // With no episode to play, the button must not fall back to the movie action.
        QCOMPARE(m_moviePlays, 0);
    }

    // The page asks isFav for its state, so the star has to match m_fav after each toggle, and the
    // change has to be announced for the view to redraw.
    void starFollowsTheToggle() {
        DetailScreen *screen = open(itemOf(R"({"name":"Starred","zelto_type":"x"})"), false);
        QSignalSpy changed(screen, &DetailScreen::changed);
        QVERIFY(!screen->favourite());
        test::awaitOr(screen->_toggleFav(), 30s, "the favourite toggled");
        QVERIFY(screen->favourite());
        QVERIFY(!changed.isEmpty());
        test::awaitOr(screen->_toggleFav(), 30s, "the favourite toggled");
        QVERIFY(!screen->favourite());
    }

    void longPlotAndLargeCastAreBounded() {
        // Five characters a thousand times over make 5000, which is still within the limit and has
        // to come through whole.
        const QString plot5k = QString("word ").repeated(1000);
        QJsonArray cast;
        for (int i = 0; i < 1000; ++i)
            cast.append(QJsonObject{{"name", QString("Actor %1").arg(i)}, {"photo", ""}});
        m_vendor.setMetadata("Epic", "movie", "",
                             QJsonObject{{"overview", plot5k}, {"cast_list", cast}});
        // The same name under another kind gets its own answer; five times the text makes 25000
        // characters, which is over the limit.
        m_vendor.setMetadata("Epic", "series", "",
                             QJsonObject{{"overview", plot5k.repeated(5)}, {"cast_list", cast}});
        DetailScreen *movie = open(itemOf(R"({"name":"Epic"})"), false);
        loaded(movie);
        QCOMPARE(movie->plot(), plot5k);
        QCOMPARE(movie->castRows().size(), DetailScreen::kMaxCast);
        // Actors are numbered from 0, so the last one kept is kMaxCast - 1: the list is cut at its
        // end.
        QCOMPARE(castNames(movie->castRows()).last(),
                 QString("Actor %1").arg(DetailScreen::kMaxCast - 1));
        DetailScreen *series = open(itemOf(R"({"name":"Epic","series_id":"1"})"), true);
        loaded(series);
        // The extra character is the ellipsis put after the cut text.
        QCOMPARE(series->plot().size(), DetailScreen::kMaxPlot + 1);
        QVERIFY(series->plot().endsWith(QChar(0x2026)));
    }

    void resultsAfterClosingAreDropped() {
        m_vendor.setFault(Fault::Slow);
        // Long enough for the page to be closed with its lookup still open, and far below the
        // 10000 ms limit, so the answer does arrive.
        m_vendor.setSlowDelayMs(300);
        DetailScreen *screen = open(itemOf(R"({"name":"Closed early"})"), false);
        // Becomes null when the page is deleted, which is how the test sees that an unfinished
        // lookup does not keep it alive.
        QPointer<DetailScreen> guard(screen);
        m_nav->close(screen);
        QTRY_VERIFY2_WITH_TIMEOUT(!guard, "the closed page to go", 5000);
        // The first lookup answers while this page waits for its own.
        DetailScreen *again = open(itemOf(R"({"name":"Closed early"})"), false);
        loaded(again);
        // The title was never registered, so neither the late answer nor the page's own may leave
        // metadata here.
        QVERIFY(!again->metadata());
        QCOMPARE(again->footer(), QString());
    }
};

// The page's logic is tested through its properties and signals, so a core application without a
// GUI is enough.
QTEST_GUILESS_MAIN(DetailScreenTest)
#include "detail_screen_test.moc"
