#pragma once

#include "screens/navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zelto {

// A question with a cancelling and a confirming button; it closes with true only for the
// confirming one. Texts are translation keys, except a title the caller marks as shown as is.
class ConfirmDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through ConfirmDialog::ask")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool translateTitle READ translateTitle CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString cancelKey READ cancelKey CONSTANT)
    Q_PROPERTY(QString confirmKey READ confirmKey CONSTANT)
    Q_PROPERTY(bool danger READ danger CONSTANT)

public:
    struct Texts {
        QString title;
        bool translateTitle = true;
        QString text;
        QString cancelKey;
        QString confirmKey;
        bool danger = false;
    };

    explicit ConfirmDialog(Texts texts, Navigator *navigator, QObject *parent = nullptr);

    static QUrl viewUrl();
    // Shows the question and gives whether the user confirmed.
    static QCoro::Task<bool> ask(Navigator *navigator, Texts texts);

    QString title() const { return m_texts.title; }
    bool translateTitle() const { return m_texts.translateTitle; }
    QString text() const { return m_texts.text; }
    QString cancelKey() const { return m_texts.cancelKey; }
    QString confirmKey() const { return m_texts.confirmKey; }
    bool danger() const { return m_texts.danger; }

    Q_INVOKABLE void answer(bool confirmed);

private:
    Texts m_texts;
    QPointer<Navigator> m_navigator;
};

} // namespace zelto
