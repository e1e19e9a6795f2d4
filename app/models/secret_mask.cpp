#include "models/secret_mask.h"

#include <QRegularExpression>

namespace zelto {

namespace {

const QString kHidden = QStringLiteral("***");

} // namespace

QString maskSecrets(const QString &text) {
    // Greedy up to the last "@" before the path, so a password holding a raw "@" is covered;
    // the scheme's bound keeps long runs of letters from costing quadratic time.
    static const QRegularExpression userInfo(QStringLiteral(
        "([A-Za-z][A-Za-z0-9+.-]{0,31}://)([^/\\s?#@\"'<>]*(?:@[^/\\s?#@\"'<>]*)*)@"));
    static const QRegularExpression panelPath(
        QStringLiteral("(/(?:live|movie|series|timeshift)/)[^/\\s?#\"'<>]+/[^/\\s?#\"'<>]+(?=/)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parameter(
        QStringLiteral("(?<![A-Za-z0-9_.-])(username|password|pass|token)=[^&#\\s\"'<>]*"),
        QRegularExpression::CaseInsensitiveOption);

    if (text.isEmpty())
        return text;
    QString out = text;
    QString rebuilt;
    qsizetype from = 0;
    for (auto it = userInfo.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rebuilt += QStringView(out).mid(from, m.capturedStart() - from);
        rebuilt += m.captured(1);
        rebuilt += m.captured(2).contains(QLatin1Char(':')) ? kHidden + QLatin1Char(':') + kHidden
                                                            : kHidden;
        rebuilt += QLatin1Char('@');
        from = m.capturedEnd();
    }
    if (from > 0) {
        rebuilt += QStringView(out).mid(from);
        out = rebuilt;
    }
    out.replace(panelPath, QStringLiteral("\\1***/***"));
    out.replace(parameter, QStringLiteral("\\1=***"));
    return out;
}

} // namespace zelto
