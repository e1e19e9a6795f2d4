/*
 * Turns profiles into JSON text and back. Writing joins the pieces by hand, because QJsonObject
 * would sort the keys and lose the fixed order. Reading passes each text field through jsonText,
 * so an id stored as the number 42 loads as "42".
 */
#include "models/profile.h"

#include "models/record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace zelto {

namespace {

QByteArray quoted(const QString &text) {
    QByteArray out;
    // Adds the surrounding quotes as well as the escapes, so callers append the result as it is.
    appendJsonString(out, text.toUtf8());
    return out;
}

} // namespace

QString jsonText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Only whole numbers that a 64-bit integer holds are written as one.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return QString::number(static_cast<qint64>(d));
        // Seventeen significant digits are enough to read the same double back, at the price of
        // longer text: 0.1 gives "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(
            value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

QByteArray Profile::toJson() const {
    QByteArray out;
    // Only a first guess that spares reallocations; the array still grows when escapes or
    // multi-byte characters need more.
    out.reserve(128 + server.size() + m3u.size());
    out += "{\"id\":" + quoted(id);
    out += ",\"name\":" + quoted(name);
    out += ",\"type\":" + quoted(type);
    out += ",\"server\":" + quoted(server);
    out += ",\"user\":" + quoted(user);
    out += ",\"pass\":" + quoted(pass);
    out += ",\"m3u\":" + quoted(m3u);
    out += remote ? ",\"remote\":true}" : ",\"remote\":false}";
    return out;
}

Profile Profile::fromJson(const QJsonObject &object) {
    Profile p;
    p.id = jsonText(object.value(QLatin1String("id")));
    p.name = jsonText(object.value(QLatin1String("name")));
    p.type = jsonText(object.value(QLatin1String("type")));
    p.server = jsonText(object.value(QLatin1String("server")));
    p.user = jsonText(object.value(QLatin1String("user")));
    p.pass = jsonText(object.value(QLatin1String("pass")));
    p.m3u = jsonText(object.value(QLatin1String("m3u")));
    // Only a JSON true counts: a missing key, the number 1 or the string "true" all give false.
    p.remote = object.value(QLatin1String("remote")) == QJsonValue(true);
    return p;
}

QByteArray profilesToJson(const QList<Profile> &profiles) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // The comma goes before every item but the first, so an empty list gives "[]".
        if (i > 0)
            out += ',';
        out += profiles[i].toJson();
    }
    out += ']';
    return out;
}

} // namespace zelto
