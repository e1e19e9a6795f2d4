/*
 * Shows the privacy policy and the terms as styled lines, and erases the user's data on the server
 * and on the device. The settings tiles are the way in: each holds an action that starts a
 * coroutine working on guarded pointers, because the page or navigator may go away while a request
 * waits. A legal page is fetched as plain text, split into typed lines and turned into variants
 * for its view. Deletion runs in a fixed order, confirmation, server, local store, temporary
 * folders, and stops at the first of the first three that does not succeed.
 */
#include "screens/privacy_ui.h"

#include "core/i18n.h"
#include "platform/platform.h"
#include "playback/mpv_engine.h"
#include "screens/confirm_dialog.h"
#include "services/private_files.h"
#include "services/service_api.h"
#include "services/store.h"
#include "services/vendor_site.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

namespace zelto {

// Classifies line by line with no look-ahead: blank lines are dropped, and the first test that
// matches decides the kind, so the order of the branches matters.
QList<LegalLine> LegalText::layout(const QString &text) {
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s+"));
    // The character class has no lower-case letters, which is what separates a heading from a
    // numbered sentence: "1. WHO WE ARE" matches, "1. We collect data" does not. The number is
    // optional here, so the caller also tests the other pattern; "CONTACT US" alone stays a
    // paragraph.
    static const QRegularExpression heading(
        QStringLiteral("^(\\d+\\.\\s+)?[A-Z0-9][A-Z0-9 &,'\u2019/()\\-.:]{3,}$"));
    QList<LegalLine> out;
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    const QStringList rawLines = plain.split(QLatin1Char('\n'));
    for (const QString &raw : rawLines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        LegalLine::Kind kind = LegalLine::Kind::Paragraph;
        QString shown = line;
        // The list is empty only until the first non-blank line is added, so that line becomes the
        // title whatever it looks like.
        if (out.isEmpty()) {
            kind = LegalLine::Kind::Title;
        } else if (line.startsWith(QLatin1String("last updated"), Qt::CaseInsensitive)) {
            kind = LegalLine::Kind::Updated;
        } else if (numbered.match(line).hasMatch() && heading.match(line).hasMatch()) {
            kind = LegalLine::Kind::Heading;
        } else if (line.startsWith(QLatin1String("- "))) {
            kind = LegalLine::Kind::Bullet;
            // Drops the dash and the space, so "- Your email" is shown as "Your email". A lone "-"
            // has lost its trailing space to the trimming and stays a paragraph.
            shown = line.mid(2);
        }
        out.append({kind, shown});
    }
    return out;
}

QVariantList LegalText::toVariant(const QList<LegalLine> &lines) {
    // Indexed by the numeric value of the kind, so the order must follow the enumerators and a new
    // kind needs a name here too.
    static const char *const names[] = {"title", "updated", "heading", "bullet", "paragraph"};
    QVariantList out;
    out.reserve(lines.size());
    for (const LegalLine &line : lines) {
        out.append(QVariantMap{
            {QStringLiteral("kind"), QString::fromLatin1(names[static_cast<int>(line.kind)])},
            {QStringLiteral("text"), line.text}});
    }
    return out;
}

// Any page name other than "privacy" becomes "terms", so the later comparisons have just two cases
// to tell apart.
LegalScreen::LegalScreen(const QString &page, QObject *parent)
    : QObject(parent), m_page(page == QLatin1String("privacy") ? page : QStringLiteral("terms")) {}

QUrl LegalScreen::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/LegalScreenView.qml"));
}

// Returns the untranslated key; the macro only marks the text for the translation tools.
QString LegalScreen::titleKey() const {
    return m_page == QLatin1String("privacy")
               ? QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Privacy Policy"))
               : QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Terms & Conditions"));
}

QString LegalScreen::address() const {
    return vendorUrl(m_page == QLatin1String("privacy") ? QStringLiteral("/player/privacy-policy")
                                                        : QStringLiteral("/player/terms"))
        .toString();
}

void LegalScreen::load() {
    if (m_busy)
        return;
    fetch();
}

QCoro::Task<> LegalScreen::fetch() {
    QPointer<LegalScreen> self(this);
    // Set before the first wait, so a second load() during the request returns at once instead of
    // starting another fetch.
    m_busy = true;
    m_state = QStringLiteral("loading");
    Q_EMIT changed();
    const QString page = m_page;
    const LegalPage result = co_await ServiceApi::legal(page);
    // The screen may have been destroyed during the request; no member may be touched before this
    // check.
    if (!self)
        co_return;
    m_busy = false;
    if (result.ok) {
        m_lines = LegalText::toVariant(LegalText::layout(result.text));
        m_message.clear();
        m_state = QStringLiteral("shown");
    } else {
        m_lines.clear();
        // On failure the result's text is the message to show, not a document.
        m_message = result.text;
        m_state = QStringLiteral("failed");
    }
    Q_EMIT changed();
}

void LegalScreen::openInBrowser() const {
    if (UrlLauncher *urls = platform().urls)
        urls->open(QUrl(address()));
}

void LegalPages::open(Navigator *navigator, const QString &page) {
    if (!navigator)
        return;
    auto *screen = new LegalScreen(page);
    // The coroutine runs up to its first wait right away, so the screen is already in its
    // "loading" state when it is pushed.
    screen->load();
    navigator->push(screen, LegalScreen::viewUrl());
}

QStringList applicationTempFolders() {
    QStringList out;
    for (const QString &folder : {platform().tempDir, MpvEngine::diskCacheDir()}) {
        // The two folders may be the same or unset; each distinct path is listed once and an empty
        // one never reaches the removal.
        if (!folder.isEmpty() && !out.contains(folder))
            out.append(folder);
    }
    return out;
}

// Gives true only after both the server and the local store report success. The busy callback must
// be callable, since it is invoked without a test. It gets false on the failure paths only; after
// success it stays at true and the caller decides what follows.
QCoro::Task<bool> _deleteMyData(Navigator *navigator, QPointer<QObject> context,
                                std::function<void(bool)> busy) {
    QPointer<Navigator> nav(navigator);
    ConfirmDialog::Texts question;
    question.title = QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Delete my data"));
    question.text = QStringLiteral(QT_TRANSLATE_NOOP(
        "zelto", "This removes your playlists, favorites and settings from this device, and "
                 "deletes your personal data on our server. This cannot be undone."));
    question.cancelKey = QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Cancel"));
    question.confirmKey = QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Delete"));
    question.danger = true;
    const bool confirmed = co_await ConfirmDialog::ask(navigator, question);
    // The page may have closed while the question was open, and then nothing is deleted. Past this
    // point closing the page no longer stops the work, it only silences the messages.
    if (!confirmed || !context)
        co_return false;
    const auto say = [&nav, &context](const QString &text) {
        if (nav && context)
            nav->showMessage(text, Navigator::kMessageMs);
    };
    busy(true);
    const ServiceResult result = co_await ServiceApi::deleteMyData();
    // The server goes first: if it refuses, the local data is still untouched and the user can
    // simply try again.
    if (!result.ok) {
        busy(false);
        say(result.msg.trimmed().isEmpty()
                ? tr(QStringLiteral("Your data could not be deleted. Try again."))
                : tr(result.msg));
        co_return false;
    }
    const bool cleared = co_await Store::clearAll();
    // The server data is already gone here, hence the different message; another try repeats the
    // whole sequence, server request included.
    if (!cleared) {
        busy(false);
        say(tr(QStringLiteral("Your data was deleted on our server, but this device could not "
                              "remove it. Try again.")));
        co_return false;
    }
    // What was watched and shown goes too; nothing is left to find afterwards.
    const QStringList folders = applicationTempFolders();
    // File removal runs on a pool thread with its own copy of the list, and awaiting the future
    // keeps the calling thread free meanwhile.
    QFuture<void> removing = QtConcurrent::run([folders] {
        for (const QString &folder : folders)
            removeFiles(folder);
    });
    co_await removing;
    co_return true;
}

namespace {

// The entries' work lives in plain functions taking copies: a lambda's captures would be gone
// if the settings list were rebuilt while the work waits.
QCoro::Task<> openLegal(QPointer<Navigator> navigator, QString page) {
    if (navigator)
        LegalPages().open(navigator, page);
    // Nothing here waits; this statement makes the function a coroutine, so it can return a task
    // like the deletion does.
    co_return;
}

QCoro::Task<> deleteAndRestart(QPointer<Navigator> navigator, QPointer<QObject> context,
                               std::function<void()> onDeleted, std::function<void(bool)> busy) {
    // A cancelled or failed deletion gives false, so the callback runs only after a complete one;
    // it may be empty.
    const bool deleted = co_await _deleteMyData(navigator, context, std::move(busy));
    if (deleted && onDeleted)
        onDeleted();
}

} // namespace

// The actions capture guarded pointers rather than the raw arguments, as a tile may be pressed
// after either object is gone. The legal tiles ignore the busy callback; only deletion passes it
// on.
QList<SettingsTile> privacySettingsTiles(Navigator *navigator, QObject *context,
                                         std::function<void()> onDeleted) {
    QPointer<Navigator> nav(navigator);
    QPointer<QObject> page(context);
    QList<SettingsTile> tiles;
    tiles.append(
        {QStringLiteral("privacy"), QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Privacy Policy")),
         vendorUrl(QStringLiteral("/player/privacy-policy")).toString(), false,
         QStringLiteral("shield"), false,
         [nav](std::function<void(bool)>) { return openLegal(nav, QStringLiteral("privacy")); }});
    tiles.append(
        {QStringLiteral("terms"), QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Terms & Conditions")),
         vendorUrl(QStringLiteral("/player/terms")).toString(), false, QStringLiteral("document"),
         false,
         [nav](std::function<void(bool)>) { return openLegal(nav, QStringLiteral("terms")); }});
    tiles.append(
        {QStringLiteral("delete"), QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Delete my data")),
         QStringLiteral(QT_TRANSLATE_NOOP(
             "zelto",
             "Removes your playlists from this device and your personal data from our server.")),
         true, QStringLiteral("delete"), true,
         [nav, page, onDeleted](std::function<void(bool)> busy) {
             return deleteAndRestart(nav, page, onDeleted, std::move(busy));
         }});
    return tiles;
}

} // namespace zelto
