// A local stand-in for an IPTV provider and for the vendor's site, for trying the player
// without the internet: build/tools/devpanel/devpanel --port 8470

#include "dev_panel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelto::devpanel;

namespace {

// A connected socket pair: the signal handler writes to index 0 and the event loop watches index
// 1. It is global because a handler is passed nothing but the signal number.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here: the event loop reads the byte and quits.
    const char byte = 1;
    // The value of the byte does not matter, only its arrival. The handler has no use for the
    // result, so it is named only to be marked as unused.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// Turns SIGINT and SIGTERM into a normal quit of the event loop, so main still runs its closing
// lines. The handlers go in last, once the pair and its notifier exist, so the handler cannot meet
// the initial -1.
void quitOnSignals(QCoreApplication &app) {
    // Without the pair no handler is installed, and the server still runs; a signal then keeps the
    // effect it had before.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // The notifier fires for as long as unread data waits, so the byte has to be taken out.
        [[maybe_unused]] const ssize_t read = ::read(g_signalPipe[1], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts resume where possible, instead of failing with EINTR
    // in code that may not expect it.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

// Checks every number before any slow work, then prepares the streams, listens, prints the
// addresses and enters the event loop. Returns 2 for a number out of range, 1 when the port cannot
// be opened or the port file cannot be written, and otherwise the event loop's own code.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devpanel"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local stand-in provider and vendor site for ZELTO Player, on 127.0.0.1 only."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Loopback port to serve on; 0 picks a "
                                                       "free one (default 8470)."),
                                        QStringLiteral("port"), QStringLiteral("8470"));
    // The generic cache folder is shared between applications, hence the subfolder of its own.
    const QCommandLineOption cacheOption(
        QStringLiteral("cache"),
        QStringLiteral("Folder for the generated streams, kept for the next run."),
        QStringLiteral("dir"),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
            QStringLiteral("/zelto-devpanel"));
    const QCommandLineOption portFileOption(
        QStringLiteral("port-file"),
        QStringLiteral("Writes the port to this file once the server answers."),
        QStringLiteral("file"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("Xtream user name (default demo)."),
                                        QStringLiteral("name"), QStringLiteral("demo"));
    const QCommandLineOption passOption(QStringLiteral("password"),
                                        QStringLiteral("Xtream password (default demo)."),
                                        QStringLiteral("password"), QStringLiteral("demo"));
    // The macro has to expand to a quoted string literal, as QStringLiteral accepts nothing else.
    const QCommandLineOption updateOption(
        QStringLiteral("offer-update"),
        QStringLiteral("Version the update feed offers (default: the player's own, no update)."),
        QStringLiteral("version"), QStringLiteral(ZELTO_DEVPANEL_PLAYER_VERSION));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Lists N live channels, N movies and N series on the Xtream account, in "
                       "a few dozen categories, to try the player at scale (default: the small "
                       "demo catalogue)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption guideDelayOption(
        QStringLiteral("guide-delay"),
        QStringLiteral("Guide answers wait this many milliseconds before they begin, as a busy "
                       "panel's do (default 0)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption logGuidesOption(
        QStringLiteral("log-guides"),
        QStringLiteral("Prints a line for every guide request with the number being answered at "
                       "once, and the most at once when it stops."));
    const QCommandLineOption failListsOption(
        QStringLiteral("fail-lists"),
        QStringLiteral("Every list of the Xtream account and the demo playlist answer this HTTP "
                       "status with an error page, as a panel in trouble does (for example "
                       "503); sign-in still works."),
        QStringLiteral("status"), QStringLiteral("0"));
    const QCommandLineOption listDelayOption(
        QStringLiteral("list-delay"),
        QStringLiteral("List answers wait this many milliseconds before they begin, as a slow "
                       "panel's do (default 0)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption logListsOption(
        QStringLiteral("log-lists"),
        QStringLiteral("Prints a line when a list request arrives and when its connection ends "
                       "(answered, cut, or closed by the player)."));
    parser.addOptions({portOption, cacheOption, portFileOption, userOption, passOption,
                       updateOption, scaleOption, guideDelayOption, logGuidesOption,
                       failListsOption, listDelayOption, logListsOption});
    // Prints and exits by itself for --help and for unknown options. Option values are still
    // unchecked text after this.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper limit keeps the later cast to quint16 exact: 65536 would turn into 0 and quietly
    // pick a free port.
    if (!portOk || port > 65535) {
        err << "devpanel: --port takes a number from 0 to 65535\n";
        return 2;
    }

    bool scaleOk = false;
    const int scale = parser.value(scaleOption).toInt(&scaleOk);
    if (!scaleOk || scale < 0 || scale > ScaledCatalogue::kMaxCount) {
        err << "devpanel: --scale takes a number from 0 to " << ScaledCatalogue::kMaxCount << '\n';
        return 2;
    }

    bool delayOk = false;
    const int guideDelay = parser.value(guideDelayOption).toInt(&delayOk);
    // The limit is ten minutes; 0 means no delay.
    if (!delayOk || guideDelay < 0 || guideDelay > 600000) {
        err << "devpanel: --guide-delay takes milliseconds from 0 to 600000\n";
        return 2;
    }

    bool failOk = false;
    const int failLists = parser.value(failListsOption).toInt(&failOk);
    // 0 is the default and means off, so it passes beside the range: 503 is accepted, 200 is
    // refused.
    if (!failOk || (failLists != 0 && (failLists < 300 || failLists > 599))) {
        err << "devpanel: --fail-lists takes an HTTP status from 300 to 599\n";
        return 2;
    }
    bool listDelayOk = false;
    const int listDelay = parser.value(listDelayOption).toInt(&listDelayOk);
    if (!listDelayOk || listDelay < 0 || listDelay > 600000) {
        err << "devpanel: --list-delay takes milliseconds from 0 to 600000\n";
        return 2;
    }

    DevPanel::Settings settings;
    settings.failLists = failLists;
    settings.listDelayMs = listDelay;
    settings.logLists = parser.isSet(logListsOption);
    settings.scale = scale;
    settings.guideDelayMs = guideDelay;
    settings.logGuides = parser.isSet(logGuidesOption);
    settings.user = parser.value(userOption);
    settings.pass = parser.value(passOption);
    settings.feedVersion = parser.value(updateOption);
    settings.feedNotes = QStringLiteral("- Faster start-up\n- Fixes for catch-up on some panels");

    // A relative --cache folder is resolved against the working directory. The categories come
    // from a default Catalogue, so they are the same whatever --scale says.
    Media media(QDir(parser.value(cacheOption)).absolutePath(), Catalogue().liveCategories());
    out << "Preparing test streams in " << media.dir()
        << " (made once with ffmpeg, then reused)...\n";
    // The stream buffers its text, so without a flush this notice could appear only after the wait
    // it announces.
    out.flush();
    QString error;
    const bool ready = media.prepare(&error, [&out](const QString &line) {
        out << line << '\n';
        out.flush();
    });
    // Not fatal: the panel below is still given this Media.
    if (!ready) {
        err << "devpanel: the streams could not be made: " << error << '\n'
            << "devpanel: serving everything else; stream addresses answer 503.\n";
        err.flush();
    }

    // The panel gets a plain pointer to media. Being declared later, it is destroyed first, so the
    // pointer stays valid for its whole life.
    DevPanel panel(settings, &media);
    if (!panel.listen(quint16(port), &error)) {
        err << "devpanel: cannot listen on 127.0.0.1:" << port << ": " << error << '\n';
        return 1;
    }
    // A signal that arrives before exec() starts is not lost: its byte waits in the socket until
    // the loop reads it.
    quitOnSignals(app);

    // Asked of the panel after listening, because with --port 0 the real port is known only then.
    const QString site = panel.site();
    out << "\nZELTO devpanel is serving on " << site << " (loopback only). Ctrl-C stops it.\n"
        << "  vendor site       " << site << "   (ZELTO_VENDOR_SITE=" << site << ")\n"
        << "  playlist page     " << site << "/playlist\n"
        << "  demo playlist     " << site << "/demo/demo.m3u\n"
        << "  Xtream server     " << site << "   user \"" << settings.user
        << "\", password as set by --password\n"
        << "  service endpoint  " << site << "/player/api\n"
        << "  update feed       " << site << "/desktop/latest.json, offering "
        << settings.feedVersion << '\n'
        << "  catalogue         "
        << (scale > 0 ? QStringLiteral("%1 channels, movies and series each").arg(scale)
                      : QStringLiteral("the demo catalogue"))
        << '\n'
        << "  legal pages       " << site << "/player/terms, " << site
        << "/player/privacy-policy\n";
    out.flush();

    if (parser.isSet(portFileOption)) {
        // Written after listening, so whoever waits for the file can connect at once. QSaveFile
        // writes to a temporary file and renames it on commit, so a reader never sees half a
        // number, and a failure leaves an earlier file as it was. The number comes from the panel,
        // since the requested one may be 0.
        QSaveFile file(parser.value(portFileOption));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::number(panel.port()) + '\n') < 0 || !file.commit()) {
            err << "devpanel: cannot write " << file.fileName() << '\n';
            return 1;
        }
    }
    // Blocks until quit(), so the guide counts printed below are final.
    const int code = app.exec();
    if (settings.logGuides)
        out << "guide requests: " << panel.guideRequests() << ", at most "
            << panel.mostGuidesInFlight() << " in flight at once\n";
    out << "devpanel stopped.\n";
    return code;
}
