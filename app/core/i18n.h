#pragma once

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
};

} // namespace zelto
