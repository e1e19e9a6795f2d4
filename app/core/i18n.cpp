/*
 * Looks up interface texts by their English wording, in one table per language that is loaded on
 * first use and then kept. The free tr functions take the language from AppState, while the QML
 * object is given it as an argument; both end in Translations. Applying a language also installs
 * its table in the application and sets the layout direction. Numbers take a separate path through
 * QLocale.
 */
#include "core/i18n.h"

#include "core/app_state.h"

#include <QGuiApplication>
#include <QHash>
#include <QTranslator>
#include <QVariantMap>

#include <memory>

namespace zelto {

namespace {

const char *const kContext = "zelto";

QTranslator *translatorFor(const QString &code) {
    static QHash<QString, std::shared_ptr<QTranslator>> loaded;
    auto it = loaded.find(code);
    if (it == loaded.end()) {
        auto translator = std::make_shared<QTranslator>();
        // English has a table of its plural forms only.
        if (!translator->load(QStringLiteral(":/i18n/") + code + QStringLiteral(".qm")))
            translator.reset();
        // A failed load is stored as null too, so a missing table is tried once and not at every
        // lookup.
        it = loaded.insert(code, translator);
    }
    return it->get();
}

// Borrowed from the cache in translatorFor, which keeps the table alive; null while none is
// installed.
QTranslator *g_installed = nullptr;

} // namespace

QList<Language> Translations::languages() {
    return {{QStringLiteral("en"), QStringLiteral("English")},
            {QStringLiteral("ar"), QStringLiteral("العربية")},
            {QStringLiteral("fr"), QStringLiteral("Français")},
            {QStringLiteral("es"), QStringLiteral("Español")}};
}

QString Translations::lookup(const QString &code, const QString &text) {
    const QTranslator *translator = translatorFor(code);
    if (!translator)
        return text;
    const QString found = translator->translate(kContext, text.toUtf8().constData());
    return found.isEmpty() ? text : found;
}

QString Translations::lookup(const QString &code, const QString &text, int n) {
    return lookupIn(translatorFor(code), text, n);
}

QString Translations::lookupIn(const QTranslator *table, const QString &text, int n) {
    QString found;
    if (table)
        found = table->translate(kContext, text.toUtf8().constData(), nullptr, n);
    // The fallback comes before the replacement, so a text without an entry still gets its count:
    // "%n items" with 3 gives "3 items". The fallback has no plural choice, so 1 gives "1 items".
    if (found.isEmpty())
        found = text;
    return found.replace(QLatin1String("%n"), QString::number(n));
}

void Translations::apply(const QString &code) {
    QTranslator *next = translatorFor(code);
    // Applying the same table again changes nothing here; otherwise the old one is removed first,
    // so that at most one of these tables is installed.
    if (g_installed != next) {
        if (g_installed)
            QCoreApplication::removeTranslator(g_installed);
        if (next)
            QCoreApplication::installTranslator(next);
        g_installed = next;
    }
    // A program without a window (a tool, a headless test) has no layout to mirror.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

QString tr(const QString &text) {
    return Translations::lookup(appLang(), text);
}

QString tr(const QString &text, int n) {
    return Translations::lookup(appLang(), text, n);
}

namespace bidi {

QString isolate(const QString &text) {
    // Empty text stays empty, because two invisible marks alone would make isEmpty() false for
    // whoever tests the result.
    return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
}

QString ltr(const QString &text) {
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}

QString line(const QString &text, const QString &lang) {
    return QChar(lang == QLatin1String("ar") ? 0x200F : 0x200E) + text;
}

} // namespace bidi

QLocale LocalFormat::locale(const QString &lang) {
    QLocale out(lang.isEmpty() ? QStringLiteral("en") : lang);
    // Group separators in short counts and ratings read as decimals ("1,234" is 1.234 in French).
    out.setNumberOptions(QLocale::OmitGroupSeparator);
    return out;
}

QString LocalFormat::number(qint64 value, const QString &lang) {
    return locale(lang).toString(value);
}

QString LocalFormat::decimal(double value, int decimals, const QString &lang) {
    return locale(lang).toString(value, 'f', decimals);
}

QString I18n::number(double value, const QString &lang) const {
    // QML hands numbers over as doubles; the cast drops the fraction, so 7.9 is shown as 7.
    return LocalFormat::number(qint64(value), lang);
}

QString I18n::tr(const QString &text, const QString &lang) const {
    return Translations::lookup(lang, text);
}

QString I18n::tr(const QString &text, const QString &lang, int n) const {
    return Translations::lookup(lang, text, n);
}

QVariantList I18n::languages() const {
    QVariantList out;
    for (const Language &language : Translations::languages())
        out.append(QVariantMap{{QStringLiteral("code"), language.code},
                               {QStringLiteral("name"), language.name}});
    return out;
}

} // namespace zelto
