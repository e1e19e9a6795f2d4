#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QTranslator;

namespace zelto {

// The English text is the key; a language without an entry for it shows the English text.
QString tr(const QString &text);
// The counted form: the language's plural form for `n`, with "%n" replaced by `n`.
QString tr(const QString &text, int n);

struct Language {
    QString code;
    QString name;
};

class Translations {
public:
    // The languages in the order the settings offer them, each named in itself.
    static QList<Language> languages();
    // Makes `code` the language of every translated text and of the layout direction.
    static void apply(const QString &code);
    static QString lookup(const QString &code, const QString &text);
    static QString lookup(const QString &code, const QString &text, int n);
    // The counted lookup in one table; a missing table or entry gives the English text.
    static QString lookupIn(const QTranslator *table, const QString &text, int n);
};

// Text of the other script inside a sentence or a row (addresses, times, numbers, titles) is
// wrapped so the bidirectional algorithm orders it as one unit: it keeps its own reading order
// and cannot pull the words around it out of place.
namespace bidi {
// First-strong isolate: the piece takes the direction of its own first letter (titles, names).
QString isolate(const QString &text);
// Left-to-right isolate: addresses, times, codes and anything made of digits and punctuation.
QString ltr(const QString &text);
// Starts a line with the mark of the interface's direction, so a line that begins with data of
// the other script still reads in the interface's direction.
QString line(const QString &text, const QString &lang);
} // namespace bidi

// Numbers as the chosen language writes them: its digits, decimal sign and grouping.
class LocalFormat {
public:
    static QLocale locale(const QString &lang);
    static QString number(qint64 value, const QString &lang);
    static QString decimal(double value, int decimals, const QString &lang);
};

// Gives QML the same lookup; `Tx` and the views call `I18n.tr` inside bindings that also
// read `AppState.lang`, so they are evaluated again when the language changes.
class I18n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static I18n *create(QQmlEngine *, QJSEngine *) { return new I18n; }
    Q_INVOKABLE QString tr(const QString &text, const QString &lang) const;
    // The counted form, for texts with "%n".
    Q_INVOKABLE QString tr(const QString &text, const QString &lang, int n) const;
    Q_INVOKABLE QVariantList languages() const;
    Q_INVOKABLE QString isolate(const QString &text) const { return bidi::isolate(text); }
    Q_INVOKABLE QString ltr(const QString &text) const { return bidi::ltr(text); }
    Q_INVOKABLE QString line(const QString &text, const QString &lang) const {
        return bidi::line(text, lang);
    }
    Q_INVOKABLE QString number(double value, const QString &lang) const;
    Q_INVOKABLE QString decimal(double value, int decimals, const QString &lang) const {
        return LocalFormat::decimal(value, decimals, lang);
    }
};

} // namespace zelto
