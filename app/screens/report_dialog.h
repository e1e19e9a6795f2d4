#pragma once

#include "screens/navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelto {

// The problem report: a category, a short description and "SEND"; the service's answer shows
// as a short message, and a report that did not go through keeps the dialog open with its text.
class ReportDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showReportDialog")
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(int maximumLength READ maximumLength CONSTANT)
    Q_PROPERTY(int maximumLines READ maximumLines CONSTANT)

public:
    static constexpr int kMaximumLength = 500;
    static constexpr int kMaximumLines = 4;

    explicit ReportDialog(Navigator *navigator, QObject *parent = nullptr);

    static QUrl viewUrl();

    // Each {key, label}: "playback", "app" and "other", labels as translation keys.
    QVariantList categories() const;
    QString category() const { return m_category; }
    void setCategory(const QString &key);
    QString text() const { return m_text; }
    // Kept to at most 500 characters and 4 lines, whatever the view lets through.
    void setText(const QString &text);
    bool sending() const { return m_sending; }
    int maximumLength() const { return kMaximumLength; }
    int maximumLines() const { return kMaximumLines; }

    Q_INVOKABLE void send();
    // "Close", Escape and a tap beside the dialog; ignored while the report is on its way.
    Q_INVOKABLE void close();

    // Sends the report as typed (an empty description too) and completes with the answer shown.
    QCoro::Task<> _send();

Q_SIGNALS:
    void changed();

private:
    QPointer<Navigator> m_navigator;
    QString m_category = QStringLiteral("playback");
    QString m_text;
    bool m_sending = false;
    bool m_closed = false;
};

// Shows the report dialog over the current page; completes when it is closed.
QCoro::Task<> showReportDialog(Navigator *context);

} // namespace zelto
