/*
 * Lets a person attach playlists to a player through a web form and lets the player fetch them as
 * JSON. Both sides meet in m_devices, which maps a device ID to its key and playlists: sync()
 * answers the player, while page() reads the form, passes it to handle() for checks and changes,
 * and has render() build the HTML from the outcome. Whichever side names a device first binds it
 * to the key given, and later requests must bring the same key. handle() decides through the
 * outcome's showList flag whether render() may list a device's playlists, as render() does not
 * check the key itself.
 */
#include "playlist_desk.h"

#include <QJsonArray>
#include <QUrl>

namespace zelto::devpanel {

namespace {

// Works in a single pass, so the ampersands it writes are not escaped again: "<b>" becomes
// "&lt;b&gt;". Both kinds of quote are covered, so the result fits inside attribute values as well
// as text.
QString html(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Identifiers typed by a person: nothing but printable characters, of a sane length.
bool plausibleId(const QString &text) {
    if (text.isEmpty() || text.size() > 128)
        return false;
    for (const QChar c : text) {
        if (!c.isPrint() || c.isSpace())
            return false;
    }
    return true;
}

// An absent field and a blank one both come back empty, so callers need only isEmpty(). Trimming
// comes first, so that pasted spaces do not use up the length limit.
QString field(const QUrlQuery &form, const char *name) {
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded)
        .trimmed()
        .left(PlaylistDesk::kMaxFieldLength);
}

QJsonObject refusal(const QString &message) {
    return QJsonObject{{"success", 0}, {"MSG", message}};
}

// Kept inline because the content policy set in page() allows no stylesheet from elsewhere.
const char *const kStyle =
    "*{box-sizing:border-box}"
    "body{margin:0;font:15px/1.5 system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;"
    "background:#0f1420;color:#e8ecf4}"
    "main{max-width:640px;margin:0 auto;padding:32px 20px 48px}"
    "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 10px}"
    ".lead{color:#a9b3c7;margin:0 0 24px}"
    ".card{background:#182033;border:1px solid #26304a;border-radius:12px;padding:20px}"
    "label{display:block;font-size:13px;color:#a9b3c7;margin:12px 0 4px}"
    "input[type=text],input[type=password],input[type=url]{width:100%;padding:10px 12px;"
    "border-radius:8px;border:1px solid #33405f;background:#0f1420;color:#e8ecf4;font:inherit}"
    "input:focus{outline:2px solid #6ea2ff;border-color:transparent}"
    ".row{display:flex;gap:12px}.row>div{flex:1}"
    ".mono{font-family:ui-monospace,'DejaVu Sans Mono',monospace}"
    ".kind{display:flex;gap:16px;margin:16px 0 4px}.kind label{display:flex;gap:6px;"
    "align-items:center;margin:0;color:#e8ecf4;font-size:15px}"
    "fieldset{border:0;padding:0;margin:0}"
    "button{font:inherit;font-weight:600;border:0;border-radius:8px;padding:10px 16px;"
    "cursor:pointer}"
    ".primary{background:#6ea2ff;color:#0f1420}.secondary{background:#26304a;color:#e8ecf4}"
    ".danger{background:transparent;color:#ff8a8a;border:1px solid #5a2b35;padding:6px 12px}"
    ".actions{display:flex;gap:10px;margin-top:18px;flex-wrap:wrap}"
    ".msg{border-radius:8px;padding:10px 14px;margin:0 0 16px}"
    ".ok{background:#15392a;color:#8ff0b9}.err{background:#3d1820;color:#ffb0b0}"
    "ul{list-style:none;padding:0;margin:0}"
    "li{display:flex;align-items:center;justify-content:space-between;gap:12px;"
    "padding:12px 0;border-top:1px solid #26304a}li:first-child{border-top:0}"
    ".meta{color:#a9b3c7;font-size:13px;word-break:break-all}"
    ".empty{color:#a9b3c7}";

// Fills the device fields from the address the player's QR code carries; the key travels in
// the fragment so that it never reaches a server log.
const char *const kScript =
    "(function(){var q=new URLSearchParams(location.search),"
    "h=new URLSearchParams(location.hash.slice(1)),"
    "m=document.getElementById('mac'),k=document.getElementById('key');"
    "if(!m.value&&q.get('mac'))m.value=q.get('mac');"
    "if(!k.value&&h.get('key'))k.value=h.get('key');"
    "function show(){var x=document.querySelector('input[name=type]:checked').value;"
    "document.getElementById('xtream').hidden=x!=='xtream';"
    "document.getElementById('m3u').hidden=x!=='m3u';}"
    "document.querySelectorAll('input[name=type]').forEach(function(r){"
    "r.addEventListener('change',show);});show();})();";

} // namespace

QJsonObject PlaylistDesk::sync(const QString &mac, const QString &key) {
    if (mac.isEmpty() || key.isEmpty())
        return refusal(QStringLiteral("Missing device"));
    // An unknown device gets a successful, empty answer even when it is not stored, because the
    // table is full or an identifier is not plausible. A player therefore cannot tell the cases
    // apart here, and a later sync tries the binding again.
    auto it = m_devices.find(mac);
    if (it == m_devices.end()) {
        // A device is bound to the key it first shows up with, as the real service does.
        if (m_devices.size() < kMaxDevices && plausibleId(mac) && plausibleId(key))
            m_devices.insert(mac, Device{key, {}});
        return QJsonObject{{"success", 1}, {"playlists", QJsonArray{}}};
    }
    if (it->key != key)
        return refusal(QStringLiteral("KEY_MISMATCH"));
    QJsonArray playlists;
    for (const Playlist &p : it->playlists) {
        // Fields belonging to the other type are sent as empty strings, since handle() fills only
        // those of the chosen one. Unlike the web page, this answer carries the password and the
        // full link, which is why the key is compared first.
        playlists.append(QJsonObject{{"id", p.id},
                                     {"name", p.name},
                                     {"type", p.type},
                                     {"server", p.server},
                                     {"user", p.user},
                                     {"pass", p.pass},
                                     {"m3u", p.m3u}});
    }
    return QJsonObject{{"success", 1}, {"playlists", playlists}};
}

// The key goes along with the playlists, so the next sync or attach may bind this ID to a
// different key.
void PlaylistDesk::forget(const QString &mac) {
    m_devices.remove(mac);
}

// value() yields an empty device for an unknown ID and, unlike operator[], adds nothing to the
// table.
QList<PlaylistDesk::Playlist> PlaylistDesk::playlists(const QString &mac) const {
    return m_devices.value(mac).playlists;
}

test::Response PlaylistDesk::page(const test::Request &request) {
    Outcome outcome;
    QString mac;
    QString key;
    if (request.method == QLatin1String("POST")) {
        const QUrlQuery form = request.form();
        // Read here as well as in handle() so that render() can put them back into the form, even
        // after an error. On GET they stay empty and the script in the page may fill them.
        mac = field(form, "mac");
        key = field(form, "key");
        outcome = handle(form);
    } else if (request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
        return test::Response::text("method not allowed", 405);
    }
    test::Response response = test::Response::text(render(mac, key, outcome).toUtf8());
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    // The page can contain the Device Key and the names of accounts, so caches must not keep it.
    response.setHeader("Cache-Control", "no-store");
    // The page's address may carry the device ID in its query, and this keeps it out of requests
    // to other places.
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; script-src "
                       "'unsafe-inline'; form-action 'self'");
    return response;
}

PlaylistDesk::Outcome PlaylistDesk::handle(const QUrlQuery &form) {
    const QString mac = field(form, "mac");
    const QString key = field(form, "key");
    const QString action = field(form, "action");
    if (!plausibleId(mac) || !plausibleId(key))
        return {QStringLiteral("Enter the Device ID and Device Key shown on the player."), false,
                false};
    // The iterator may be end() from here on, as a device that has never synced is allowed
    // through. The branches below have to test for that before using it. Results returned up to
    // the key check leave showList false, so a wrong key reveals no playlists.
    auto it = m_devices.find(mac);
    if (it != m_devices.end() && it->key != key) {
        return {QStringLiteral("This Device ID and Device Key do not match. Check both on the "
                               "player's setup page."),
                false, false};
    }

    // Listing does not bind an unknown device; of the actions here only attach creates an entry.
    if (action == QLatin1String("list")) {
        if (it == m_devices.end() || it->playlists.isEmpty())
            return {QStringLiteral("No playlists are attached to this device yet."), true, true};
        return {QString(), true, true};
    }

    if (action == QLatin1String("remove")) {
        bool ok = false;
        // ok turns false for text that is not a number or does not fit an int. The order of the
        // tests matters: removeIf() runs only with a known device and a valid id, and a count of 0
        // means no playlist had that id.
        const int id = field(form, "id").toInt(&ok);
        if (it == m_devices.end() || !ok ||
            it->playlists.removeIf([id](const Playlist &p) { return p.id == id; }) == 0)
            return {QStringLiteral("That playlist is not attached to this device."), false, true};
        return {QStringLiteral("Removed. The player drops it at its next sync."), true, true};
    }

    if (action != QLatin1String("attach"))
        return {QStringLiteral("Choose what to do."), false, false};

    Playlist playlist;
    playlist.name = field(form, "name").left(80);
    // Any value other than "m3u", including a missing one, is taken as an Xtream account.
    playlist.type = field(form, "type") == QLatin1String("m3u") ? QStringLiteral("m3u")
                                                                : QStringLiteral("xtream");
    if (playlist.type == QLatin1String("xtream")) {
        playlist.server = field(form, "server");
        playlist.user = field(form, "user");
        playlist.pass = field(form, "pass");
        if (playlist.server.isEmpty() || playlist.user.isEmpty() || playlist.pass.isEmpty())
            return {QStringLiteral("Enter the server address, username and password."), false,
                    false};
        if (!playlist.server.startsWith(QLatin1String("http://")) &&
            !playlist.server.startsWith(QLatin1String("https://")))
            playlist.server.prepend(QLatin1String("http://"));
        while (playlist.server.endsWith(u'/'))
            playlist.server.chop(1);
    } else {
        playlist.m3u = field(form, "m3u");
        // No scheme is added here, unlike for a server address: "host/list.m3u" has neither scheme
        // nor host when parsed, so it is refused.
        const QUrl link(playlist.m3u, QUrl::StrictMode);
        if (!link.isValid() || link.host().isEmpty() ||
            (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https")))
            return {QStringLiteral("Enter the full M3U link (http://...)."), false, false};
    }

    // The device is created only after the fields have passed, so a rejected form takes up no
    // place in the table. insert() returns the new entry, which makes the iterator usable below.
    if (it == m_devices.end()) {
        if (m_devices.size() >= kMaxDevices)
            return {QStringLiteral("This page keeps no more devices; restart it to start over."),
                    false, false};
        it = m_devices.insert(mac, Device{key, {}});
    }
    if (it->playlists.size() >= kMaxPlaylistsPerDevice)
        return {QStringLiteral("This device has too many playlists; remove one first."), false,
                true};
    // The counter is shared by all devices and moves only when a playlist is really added, so a
    // refused one uses up no id.
    playlist.id = m_nextId++;
    it->playlists.append(playlist);
    const QString shown = playlist.name.isEmpty() ? QStringLiteral("Playlist") : playlist.name;
    return {QStringLiteral("Attached \u201c%1\u201d. The player picks it up within a few seconds.")
                .arg(shown),
            true, true};
}

QString PlaylistDesk::render(const QString &mac, const QString &key, const Outcome &outcome) const {
    QString out;
    out += QLatin1String("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                         "<title>ZELTO Player \u00b7 Attach a playlist</title><style>");
    out += QLatin1String(kStyle);
    out += QLatin1String("</style></head><body><main><h1>Attach a playlist</h1>"
                         "<p class=\"lead\">Enter the Device ID and Device Key shown on the "
                         "player's setup page, then add an Xtream account or an M3U link. The "
                         "player picks it up within a few seconds.</p>");
    // The message can contain a playlist name typed by the user, hence the escaping.
    if (!outcome.message.isEmpty()) {
        out += QStringLiteral("<p class=\"msg %1\" role=\"status\">%2</p>")
                   .arg(outcome.ok ? QStringLiteral("ok") : QStringLiteral("err"),
                        html(outcome.message));
    }
    // Both values go in through one arg() call. With chained calls, an ID containing "%2" would
    // have the key inserted into it.
    out += QStringLiteral(
               "<form class=\"card\" method=\"post\" action=\"/playlist\" autocomplete=\"off\">"
               "<div class=\"row\"><div><label for=\"mac\">Device ID</label>"
               "<input class=\"mono\" type=\"text\" id=\"mac\" name=\"mac\" value=\"%1\" "
               "spellcheck=\"false\"></div>"
               "<div><label for=\"key\">Device Key</label>"
               "<input class=\"mono\" type=\"text\" id=\"key\" name=\"key\" value=\"%2\" "
               "spellcheck=\"false\"></div></div>")
               .arg(html(mac), html(key));
    // The typed account details are not passed to render(), so they are not sent back after an
    // error and the type returns to Xtream. Attach is the first submit button in the form, which
    // makes it the one a browser uses when Enter is pressed in a field.
    out += QLatin1String(
        "<div class=\"kind\"><label><input type=\"radio\" name=\"type\" value=\"xtream\" checked> "
        "Xtream account</label><label><input type=\"radio\" name=\"type\" value=\"m3u\"> M3U "
        "link</label></div>"
        "<label for=\"name\">Name (optional)</label>"
        "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"80\">"
        "<fieldset id=\"xtream\"><label for=\"server\">Server URL (http://host:port)</label>"
        "<input type=\"url\" id=\"server\" name=\"server\" placeholder=\"http://host:port\">"
        "<div class=\"row\"><div><label for=\"user\">Username</label>"
        "<input type=\"text\" id=\"user\" name=\"user\"></div>"
        "<div><label for=\"pass\">Password</label>"
        "<input type=\"password\" id=\"pass\" name=\"pass\"></div></div></fieldset>"
        "<fieldset id=\"m3u\"><label for=\"link\">M3U / M3U8 link</label>"
        "<input type=\"url\" id=\"link\" name=\"m3u\" placeholder=\"http://...\"></fieldset>"
        "<div class=\"actions\"><button class=\"primary\" name=\"action\" value=\"attach\">"
        "Attach playlist</button><button class=\"secondary\" name=\"action\" value=\"list\">"
        "Show attached playlists</button></div></form>");

    if (outcome.showList) {
        out += QLatin1String("<h2>Attached to this device</h2><div class=\"card\">");
        // mac went through field() in page() just as it did in handle(), so this finds the same
        // entry.
        const QList<Playlist> attached = playlists(mac);
        if (attached.isEmpty()) {
            out += QLatin1String("<p class=\"empty\">Nothing yet.</p>");
        } else {
            out += QLatin1String("<ul>");
            for (const Playlist &p : attached) {
                // Passwords and links are secrets: only where they lead is shown.
                const QString where =
                    p.type == QLatin1String("xtream")
                        ? QStringLiteral("Xtream \u00b7 %1 \u00b7 %2").arg(p.server, p.user)
                        : QStringLiteral("M3U \u00b7 %1").arg(QUrl(p.m3u).host());
                // Every row is a form of its own that sends the ID and key again, so a removal
                // passes the same key check as any other action.
                out += QStringLiteral(
                           "<li><div><strong>%1</strong><div class=\"meta\">%2</div></div>"
                           "<form method=\"post\" action=\"/playlist\">"
                           "<input type=\"hidden\" name=\"mac\" value=\"%3\">"
                           "<input type=\"hidden\" name=\"key\" value=\"%4\">"
                           "<input type=\"hidden\" name=\"id\" value=\"%5\">"
                           "<button class=\"danger\" name=\"action\" value=\"remove\">Remove"
                           "</button></form></li>")
                           .arg(html(p.name.isEmpty() ? QStringLiteral("Playlist") : p.name),
                                html(where), html(mac), html(key), QString::number(p.id));
            }
            out += QLatin1String("</ul>");
        }
        out += QLatin1String("</div>");
    }
    // The script looks up its elements as soon as it runs, so it has to follow the form. It fills
    // only empty fields, so values sent back by the server win over those in the address. It
    // depends on the ids mac, key, xtream and m3u above; the link input has the id "link" because
    // "m3u" belongs to its fieldset. Hiding a fieldset does not stop its inputs from being
    // submitted, but handle() reads only those of the chosen type.
    out += QLatin1String("</main><script>");
    out += QLatin1String(kScript);
    out += QLatin1String("</script></body></html>");
    return out;
}

} // namespace zelto::devpanel
