// zelto-inspect: shows what a provider gives the player, through the player's own sources.
//
//   zelto-inspect [options] M3U_URL_OR_FILE
//   zelto-inspect --epg STREAM_ID M3U_URL_OR_FILE     (also prints how many channels found
//                                                      their guide, and which did not)
//   zelto-inspect [options] --server ADDRESS --user NAME   (password on standard input or in
//                                                          ZELTO_PASSWORD)
//
// Without --series, --epg or --expiry it prints every category and item of each section as one
// JSON object per line: {"section":"live","category":{...}} or {"section":"live","item":{...}},
// where the inner object is byte for byte what the library writes into its cache file.

#include "models/types.h"
#include "services/clean_link.h"
#include "services/library.h"
#include "services/m3u.h"
#include "services/m3u_auto.h"
#include "services/source.h"
#include "services/xtream.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

using namespace zelto;

namespace {

// Writes the bytes by their length and without any conversion, so the UTF-8 JSON arrives
// unchanged. The line feed ends the record, one per line.
void out(const QByteArray &line) {
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// The text is passed as an argument and not as the format, so a percent sign in a channel name is
// printed as it is. Messages go to standard error and keep standard output pure JSON.
void err(const QString &text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The result already includes its quotes, so callers place it directly after the colon.
QByteArray jsonString(const QString &text) {
    QByteArray s;
    appendJsonString(s, text.toUtf8());
    return s;
}

// The peak resident memory as the Linux kernel reports it, or -1 where that file or line is
// absent. From "VmHWM: 51200 kB" the label is cut off, the spaces trimmed and the first word,
// 51200, returned.
qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

struct Options {
    // Used when none of the three choices below is given. main() fills it with all three sections
    // if the user names none, so it is not empty by the time run() reads it.
    QList<Section> sections;
    // An optional tells an option that was left out from one given with an empty value.
    std::optional<QString> series;
    std::optional<QString> epg;
    bool expiry = false;
};

// The arguments are taken by value, here and in the other coroutines, because the body goes on
// after a suspension and a reference might by then point to something gone.
QCoro::Task<int> printSections(std::shared_ptr<Source> source, QList<Section> sections) {
    // The library without a profile id keeps its lists in memory only: nothing is cached.
    Library library(source, QString());
    // Each section is printed as soon as it has loaded. If a later one raises an error, the lines
    // of the earlier ones are already out, and the exit code tells that the output is incomplete.
    for (const Section section : sections) {
        auto loading = library.load(section, true);
        co_await std::move(loading);
        // The object is left open here; the lines below add one member and the closing brace.
        const QByteArray head = "{\"section\":" + jsonString(sectionName(section));
        for (const Category &category : library.categories.value(section))
            out(head + ",\"category\":" + category.toJson() + '}');
        for (const ContentItem &item : library.items.value(section))
            out(head + ",\"item\":" + item.toJson() + '}');
    }
    co_return 0;
}

// Repeats the season's key on each line, so a line can be read by itself. A series without
// episodes prints nothing and still counts as success.
QCoro::Task<int> printEpisodes(std::shared_ptr<Source> source, QString seriesId) {
    auto loading = source->seriesEpisodes(seriesId);
    const Seasons seasons = co_await std::move(loading);
    for (const Season &season : seasons)
        for (const ContentItem &episode : season.episodes)
            out("{\"season\":" + jsonString(season.key) + ",\"episode\":" + episode.toJson() + '}');
    co_return 0;
}

// How well a playlist's channels found their guide: on standard error, the share of live
// channels with programmes and the names of those without.
QCoro::Task<> printGuideMatch(std::shared_ptr<M3USource> playlist) {
    auto loading = playlist->liveStreams();
    const QList<ContentItem> live = co_await std::move(loading);
    auto reading = playlist->_guide();
    const std::shared_ptr<const M3UGuide> guide = co_await std::move(reading);
    // Printed before the check for a missing guide, so the messages are shown in that case too.
    for (const QString &message : playlist->guideMessages())
        err(message);
    if (!guide)
        co_return;
    QStringList unmatched;
    for (const ContentItem &item : live) {
        // Both a missing stream id and a missing match come out as -1. That has to be tested
        // before the index is used, since -1 turned into a size_t would point far outside the
        // list. A channel matched to a guide entry without programmes also counts as unmatched.
        const int index = guide->match.value(item.toInt(u"stream_id", -1), -1);
        if (index < 0 || guide->data->channels[size_t(index)].programmes.empty())
            unmatched.append(item.text(key::name));
    }
    // With 200 live channels and 30 names collected, this gives 170 of 200, or 85.0%. An empty
    // playlist reports 0.0% and avoids dividing by zero.
    const qsizetype with = live.size() - unmatched.size();
    err(QStringLiteral("Guide: %1 of %2 channels have programmes (%3%)")
            .arg(with)
            .arg(live.size())
            .arg(live.isEmpty() ? 0.0 : 100.0 * double(with) / double(live.size()), 0, 'f', 1));
    for (const QString &name : unmatched)
        err(QStringLiteral("  without a guide: ") + name);
}

QCoro::Task<int> printGuide(std::shared_ptr<Source> source, QString streamId) {
    // The cast gives null for any other kind of source, and that is how the kinds are told apart
    // here.
    std::shared_ptr<M3USource> playlist = std::dynamic_pointer_cast<M3USource>(source);
    // An automatic source is first resolved to what stands behind it. If that is not a plain
    // playlist, the pointer stays null, the match report is skipped and the guide is asked from
    // the original source.
    if (auto automatic = std::dynamic_pointer_cast<M3UAuto>(source)) {
        auto resolving = automatic->_src();
        playlist = std::dynamic_pointer_cast<M3USource>(co_await std::move(resolving));
    }
    if (playlist) {
        auto matching = printGuideMatch(playlist);
        co_await std::move(matching);
        // From here on the guide comes from the same playlist object that the report was made
        // from.
        source = playlist;
    }
    if (!source->hasEpg()) {
        err(QStringLiteral("This playlist has no programme guide."));
        co_return 0;
    }
    auto loading = source->epg(streamId);
    const QList<GuideEntry> guide = co_await std::move(loading);
    for (const GuideEntry &programme : guide)
        out(programme.toJson());
    co_return 0;
}

// Looks for an account in two places: the source itself, or the one an automatic source finds
// behind its link. Both ways of returning print exactly one JSON object, with null when there is
// no account or no known end.
QCoro::Task<int> printExpiry(std::shared_ptr<Source> source) {
    std::shared_ptr<XtreamAccount> account = std::dynamic_pointer_cast<XtreamAccount>(source);
    if (!account) {
        if (auto automatic = std::dynamic_pointer_cast<M3UAuto>(source)) {
            auto resolving = automatic->account();
            account = co_await std::move(resolving);
        }
    }
    if (!account) {
        err(QStringLiteral("A plain playlist has no subscription end."));
        out("{\"expiry\":null}");
        co_return 0;
    }
    auto asking = account->expiry();
    const std::optional<qint64> expiry = co_await std::move(asking);
    out("{\"expiry\":" + (expiry ? QByteArray::number(*expiry) : QByteArray("null")) + '}');
    co_return 0;
}

// Carries out one task, in this order of precedence: episodes, guide, expiry, sections. With both
// --series and --epg given, the guide is not printed.
QCoro::Task<int> run(std::shared_ptr<Source> source, Options options) {
    try {
        if (options.series) {
            // The task is awaited inside the try block, so an error raised while it runs is caught
            // here. Returning it without waiting would let the error pass by the handler.
            auto task = printEpisodes(source, *options.series);
            co_return co_await std::move(task);
        }
        if (options.epg) {
            auto task = printGuide(source, *options.epg);
            co_return co_await std::move(task);
        }
        if (options.expiry) {
            auto task = printExpiry(source);
            co_return co_await std::move(task);
        }
        auto task = printSections(source, options.sections);
        co_return co_await std::move(task);
    } catch (const LoadError &error) {
        // The messages never repeat the address, which carries the account's secrets.
        err(QStringLiteral("Could not load: ") + error.message());
    }
    // Reached after a load error only, since each branch above returns its own code.
    co_return 1;
}

// A failed login is reported here and returned as a null pointer, which main() turns into exit
// code 1.
QCoro::Task<std::shared_ptr<Source>> xtreamLogin(QString server, QString user, QString pass) {
    std::shared_ptr<Source> source;
    try {
        auto login = XtreamAccount::login(server, user, pass);
        source = co_await std::move(login);
    } catch (const LoadError &error) {
        err(QStringLiteral("Login failed: ") + error.message());
    }
    co_return source;
}

QString readPassword() {
    // An empty variable counts as not set, and the password is then read from standard input.
    const QByteArray fromEnv = qgetenv("ZELTO_PASSWORD");
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv);
    std::string line;
    std::getline(std::cin, line);
    // getline() removes the line feed but leaves the carriage return of a line ended the Windows
    // way, which would otherwise become part of the password. Spaces are kept, and input that ends
    // at once gives an empty password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

// The exit code is 0 on success, 1 when the login or loading failed and 2 when the command line
// was wrong.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelto-inspect"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Prints the sections of an M3U playlist (a link or a file) or of an Xtream account as "
        "JSON lines, exactly as the player caches them. For an account the password is read "
        "from ZELTO_PASSWORD or from the first line of standard input, never from the command "
        "line."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("playlist"),
                              QStringLiteral("M3U link or file (omit with --server)"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Xtream server address."),
                                    QStringLiteral("address"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Xtream user name."),
                                  QStringLiteral("name"));
    const QCommandLineOption section(QStringLiteral("section"),
                                     QStringLiteral("live, movies or series; repeatable; "
                                                    "default all three."),
                                     QStringLiteral("name"));
    const QCommandLineOption series(QStringLiteral("series"),
                                    QStringLiteral("Print the episodes of this series id."),
                                    QStringLiteral("id"));
    const QCommandLineOption epg(QStringLiteral("epg"),
                                 QStringLiteral("Print the guide of this channel's stream id."),
                                 QStringLiteral("stream-id"));
    const QCommandLineOption expiry(QStringLiteral("expiry"),
                                    QStringLiteral("Print the subscription end (seconds since "
                                                   "1970, 0 for none, null when unknown)."));
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QStringLiteral("Print load time and peak memory on standard "
                                                  "error."));
    cli.addOptions({server, user, section, series, epg, expiry, stats});
    // Ends the program by itself for --help or an unknown option, so the code below sees known
    // options only.
    cli.process(app);

    Options options;
    // Sections are printed in the order given, and one named twice is loaded and printed twice.
    for (const QString &name : cli.values(section)) {
        if (name == QLatin1String("live"))
            options.sections.append(Section::live);
        else if (name == QLatin1String("movies"))
            options.sections.append(Section::movies);
        else if (name == QLatin1String("series"))
            options.sections.append(Section::series);
        else {
            err(QStringLiteral("Unknown section: ") + name);
            return 2;
        }
    }
    if (options.sections.isEmpty())
        options.sections = {Section::live, Section::movies, Section::series};
    if (cli.isSet(series))
        options.series = cli.value(series);
    if (cli.isSet(epg))
        options.epg = cli.value(epg);
    options.expiry = cli.isSet(expiry);

    QElapsedTimer clock;
    // Started before the login, so the reported time covers that as well, and also any wait for a
    // password on standard input.
    clock.start();
    std::shared_ptr<Source> source;
    const QStringList positional = cli.positionalArguments();
    if (cli.isSet(server)) {
        if (!positional.isEmpty() || !cli.isSet(user)) {
            err(QStringLiteral("Give --server with --user, and no playlist."));
            return 2;
        }
        // The password is read after the options have been checked, so a wrong command line fails
        // without asking for it. waitFor() keeps the event loop running until the login has
        // finished.
        source = QCoro::waitFor(xtreamLogin(cli.value(server), cli.value(user), readPassword()));
        if (!source)
            return 1;
    } else if (positional.size() == 1) {
        const QString given = positional.first();
        const QFileInfo file(given);
        if (file.exists() && !given.contains(QLatin1String("://")))
            source = std::make_shared<M3USource>(
                QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded));
        else
            // The player's own way with an M3U link: a link that is an account in disguise is
            // read as that account.
            source = std::make_shared<M3UAuto>(cleanLink(given));
    } else {
        // Prints the help and ends the program with code 2, so the source is never null when run()
        // is called.
        cli.showHelp(2);
    }

    const int code = QCoro::waitFor(run(source, options));
    // Pushes the buffered JSON out before the statistics, so they come last when both streams go
    // to the same terminal.
    std::fflush(stdout);
    if (cli.isSet(stats))
        std::fprintf(stderr, "load %.1f ms, peak memory %.1f MB\n", clock.nsecsElapsed() / 1e6,
                     peakKiB() / 1024.0);
    return code;
}
