/*
 * Holds the vendor's two legal texts as plain strings and turns such a text into a web page. The
 * texts and the page maker share no state; what ties them is a line layout, because legalHtml
 * decides from the wording and shape of each line which HTML element it becomes. A change to the
 * layout of a text therefore changes its page as well.
 */
#include "legal_texts.h"

#include <QRegularExpression>
#include <QStringList>

namespace zelto::devpanel {

QString termsText() {
    // Adjacent literals join without a break, so a paragraph stays one line up to its \n. A \n
    // added in mid-paragraph would give two separate paragraphs on the web page. Section 4 refers
    // the reader to the date at the top, so that date has to move along with any change to the
    // terms.
    return QStringLiteral(
        "Terms & Conditions\n"
        "Last updated: 1 March 2025\n"
        "\n"
        "These terms govern your use of ZELTO Player (\"the player\"), a media player for "
        "playlists that you provide. By installing or using the player you accept them.\n"
        "\n"
        "1. WHAT THE PLAYER IS\n"
        "The player plays streams and files from playlists that you add yourself: Xtream "
        "accounts, M3U links, or playlists you attach to this device on our playlist page.\n"
        "We do not provide, host, sell or recommend any channels, films or series. The demo "
        "playlist contains only test pictures made for this purpose.\n"
        "\n"
        "2. YOUR RESPONSIBILITIES\n"
        "You are responsible for the playlists you add. In particular you agree that:\n"
        "- you only add playlists that you are entitled to use;\n"
        "- you respect the terms of your content provider and the law of your country;\n"
        "- you keep your account details, device ID and device key to yourself.\n"
        "\n"
        "3. ATTACHING PLAYLISTS FROM ANOTHER DEVICE\n"
        "The playlist page lets you attach a playlist to this device by entering its device ID "
        "and device key. Anyone who knows both can attach playlists to it, so treat the key "
        "like a password.\n"
        "\n"
        "4. AVAILABILITY AND CHANGES\n"
        "The player is provided as it is. Streams depend on your provider and your connection; "
        "we cannot guarantee that any of them plays. We may change these terms; the date above "
        "shows the latest version.\n"
        "\n"
        "5. LIMITATION OF LIABILITY\n"
        "To the extent the law allows, we are not liable for indirect or consequential loss "
        "arising from the use of the player or of content played with it.\n"
        "\n"
        "6. CONTACT\n"
        "Questions about these terms: use \"Report a problem\" in the player's settings.\n");
}

QString privacyText() {
    // The four bullets have to stay on consecutive "- " lines to end up in one list; the heading
    // of section 3 is what closes it.
    return QStringLiteral(
        "Privacy Policy\n"
        "Last updated: 1 March 2025\n"
        "\n"
        "This policy explains what ZELTO Player keeps about you, where, and how to remove it.\n"
        "\n"
        "1. DATA KEPT ON YOUR DEVICE\n"
        "Your playlists, favourites, viewing progress and settings stay on your device. "
        "Passwords and links go to the system's secure store.\n"
        "\n"
        "2. DATA WE RECEIVE\n"
        "Our service only receives what it needs to work:\n"
        "- the device ID and device key, to find the playlists attached to this device;\n"
        "- the playlists you attach on the playlist page, until you remove them;\n"
        "- titles you look up for film and series details;\n"
        "- problem reports you choose to send, with the player's version.\n"
        "\n"
        "3. WHAT WE DO NOT DO\n"
        "We do not sell your data, show advertising or track what you watch. Streams go "
        "directly from your provider to your device.\n"
        "\n"
        "4. DELETING YOUR DATA\n"
        "\"Delete my data\" in the player's settings removes the playlists attached to this "
        "device and frees its key on our service. Uninstalling the player removes the data on "
        "your device.\n"
        "\n"
        "5. CONTACT\n"
        "Questions about your data: use \"Report a problem\" in the player's settings.\n");
}

// Works in one pass with two flags: one marks that the title is still to come, the other that a
// <ul> is open. Empty text gives a page with an empty body.
QString legalHtml(const QString &text) {
    // An optional number, then at least four characters with no lower-case letter among them. "6.
    // CONTACT" matches, "Last updated" does not, and a three-letter heading such as "FAQ" would
    // become a paragraph.
    static const QRegularExpression heading(
        QStringLiteral("^(\\d+\\.\\s+)?[A-Z0-9][A-Z0-9 &,'\u2019/()\\-.:]{3,}$"));
    QStringList lines = text.split(u'\n');
    QString body;
    bool first = true;
    bool inList = false;
    for (QString line : lines) {
        line = line.trimmed();
        // Blank lines are dropped before the list check below, so a blank line between two bullets
        // does not split their list.
        if (line.isEmpty())
            continue;
        // The tests below look at the raw line, not at this copy: an ampersand in a heading turns
        // into "&amp;", whose lower-case letters would fail the heading pattern.
        const QString escaped = line.toHtmlEscaped();
        const bool bullet = line.startsWith(QLatin1String("- "));
        // Any line that is not a bullet ends an open list first, so no heading or paragraph lands
        // inside the <ul>.
        if (inList && !bullet) {
            body += QLatin1String("</ul>");
            inList = false;
        }
        if (first) {
            body += QStringLiteral("<h1>%1</h1>").arg(escaped);
            first = false;
        } else if (line.startsWith(QLatin1String("last updated"), Qt::CaseInsensitive)) {
            body += QStringLiteral("<p class=\"date\">%1</p>").arg(escaped);
        } else if (heading.match(line).hasMatch()) {
            body += QStringLiteral("<h2>%1</h2>").arg(escaped);
        } else if (bullet) {
            if (!inList)
                body += QLatin1String("<ul>");
            inList = true;
            // Cuts the two characters of "- " from the raw line and escapes the rest.
            body += QStringLiteral("<li>%1</li>").arg(line.mid(2).toHtmlEscaped());
        } else {
            body += QStringLiteral("<p>%1</p>").arg(escaped);
        }
    }
    // A text that ends in a bullet has no later line to close its list.
    if (inList)
        body += QLatin1String("</ul>");
    // %1 is the only place marker here. A percent sign followed by a digit in the styles would be
    // taken for another one.
    return QStringLiteral(
               "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
               "<title>ZELTO Player</title><style>body{margin:0;background:#0f1420;"
               "color:#c9d1e0;font:16px/1.6 system-ui,sans-serif}main{max-width:760px;"
               "margin:0 auto;padding:32px 20px}h1{color:#fff;font-size:28px;margin:0 0 4px}"
               "h2{color:#6ea2ff;font-size:16px;letter-spacing:.4px;margin:28px 0 6px}"
               ".date{color:#8792a8;font-size:13px}</style></head><body><main>%1</main>"
               "</body></html>")
        .arg(body);
}

} // namespace zelto::devpanel
