/*
 * Tidies link text into one line, trimming before spaces are encoded so that " a b " gives
 * "a%20b", not "%20a%20b%20".
 */
#include "services/clean_link.h"

#include <QRegularExpression>

namespace zelto {

QString cleanLink(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString out = text;
    out.remove(breaks);
    out = out.trimmed();
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    out.replace(QStringLiteral(" "), QStringLiteral("%20"));
    return out;
}

} // namespace zelto
