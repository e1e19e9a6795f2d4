#pragma once

#include "screens/navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zelto {

// One line of a legal page, classified for layout.
struct LegalLine {
    enum class Kind { Title, Updated, Heading, Bullet, Paragraph };
    Kind kind;
    QString text;
    friend bool operator==(const LegalLine &, const LegalLine &) = default;
};

// Lays a legal page's plain text out: the first line is the title, then "last updated"
// notes, numbered upper-case headings, "- " bullets and paragraphs.
class LegalText {
public:
    static QList<LegalLine> layout(const QString &text);
    static QVariantList toVariant(const QList<LegalLine> &lines);
};

// The terms or the privacy policy, fetched from the service every time it is opened.
class LegalScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through LegalPages")
    Q_PROPERTY(QString page READ page CONSTANT)
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString address READ address CONSTANT)

public:
    // Any page other than "privacy" is the terms.
    explicit LegalScreen(const QString &page, QObject *parent = nullptr);

    static QUrl viewUrl();

    QString page() const { return m_page; }
    QString titleKey() const;
    // "loading", "shown" or "failed".
    QString state() const { return m_state; }
    QVariantList lines() const { return m_lines; }
    QString message() const { return m_message; }
    QString address() const;

    // Starts a fetch unless one is under way; "TRY AGAIN" calls it too.
    Q_INVOKABLE void load();
    Q_INVOKABLE void openInBrowser() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> fetch();

    QString m_page;
    QString m_state = QStringLiteral("loading");
    QVariantList m_lines;
    QString m_message;
    bool m_busy = false;
};

// Lets views open a legal page on the window's navigator.
class LegalPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE void open(zelto::Navigator *navigator, const QString &page);
};

// One entry of the settings list that another part of the application provides.
struct SettingsTile {
    QString id;
    // A translation key.
    QString title;
    QString subtitle;
    bool translateSubtitle = false;
    QString icon;
    bool danger = false;
    // Runs the entry; `busy` is told when work the user waits for starts and ends.
    std::function<QCoro::Task<>(std::function<void(bool)> busy)> run;
};

// The folders of the application's own temporary files: what "Clear cache" empties.
QStringList applicationTempFolders();

// The three privacy entries of the settings: the privacy policy, the terms and the deletion of
// the user's data. `context` is the page they are shown on: messages are shown only while it is
// open. `onDeleted` runs once the data is gone from the service and from this device.
QList<SettingsTile> privacySettingsTiles(Navigator *navigator, QObject *context,
                                         std::function<void()> onDeleted);

// Asks, deletes the user's data on the service and then on this device, and gives whether both
// happened. A refusal or an unreachable service deletes nothing here.
QCoro::Task<bool> _deleteMyData(Navigator *navigator, QPointer<QObject> context,
                                std::function<void(bool)> busy);

} // namespace zelto
