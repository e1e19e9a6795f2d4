#include "screens/privacy_ui.h"

#include "main.h"
#include "services/service_api.h"
#include "vendor_site.h"

#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

namespace zelto {

QList<LegalLine> LegalText::layout(const QString &text) {
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s+"));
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
        if (out.isEmpty()) {
            kind = LegalLine::Kind::Title;
        } else if (line.startsWith(QLatin1String("last updated"), Qt::CaseInsensitive)) {
            kind = LegalLine::Kind::Updated;
        } else if (numbered.match(line).hasMatch() && heading.match(line).hasMatch()) {
            kind = LegalLine::Kind::Heading;
        } else if (line.startsWith(QLatin1String("- "))) {
            kind = LegalLine::Kind::Bullet;
            shown = line.mid(2);
        }
        out.append({kind, shown});
    }
    return out;
}

QVariantList LegalText::toVariant(const QList<LegalLine> &lines) {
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

LegalScreen::LegalScreen(const QString &page, QObject *parent)
    : QObject(parent), m_page(page == QLatin1String("privacy") ? page : QStringLiteral("terms")) {}

QUrl LegalScreen::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/LegalScreenView.qml"));
}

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
    m_busy = true;
    m_state = QStringLiteral("loading");
    Q_EMIT changed();
    const QString page = m_page;
    const LegalPage result = co_await ServiceApi::legal(page);
    if (!self)
        co_return;
    m_busy = false;
    if (result.ok) {
        m_lines = LegalText::toVariant(LegalText::layout(result.text));
        m_message.clear();
        m_state = QStringLiteral("shown");
    } else {
        m_lines.clear();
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
    screen->load();
    navigator->push(screen, LegalScreen::viewUrl());
}

} // namespace zelto
