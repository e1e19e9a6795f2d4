#pragma once

#include "screens/navigator.h"
#include "services/source.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelto {

class Source;

// One numeric PIN dialog: either the prompt that checks the PIN (it stays open on a wrong PIN
// and closes with true on the right one) or the entry of a new PIN (it closes with the text
// when it has exactly four characters). Cancelling closes with no result. The prompt's title
// and its error are shown as written, in every language; the new PIN's title is looked up.
class PinDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through ParentalControl")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool checking READ checking CONSTANT)
    Q_PROPERTY(int maximumLength READ maximumLength CONSTANT)
    Q_PROPERTY(QString confirmKey READ confirmKey CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    enum class Mode { Check, NewPin };

    static constexpr int kPromptLength = 6;
    static constexpr int kNewPinLength = 4;

    PinDialog(Mode mode, QString title, Navigator *navigator, QObject *parent = nullptr);

    static QUrl viewUrl();

    QString title() const { return m_title; }
    bool checking() const { return m_mode == Mode::Check; }
    int maximumLength() const { return checking() ? kPromptLength : kNewPinLength; }
    // The English text of the confirming button: "OK" for the prompt, "SAVE" for a new PIN.
    QString confirmKey() const;
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString error() const { return m_error; }

    // OK or SAVE.
    Q_INVOKABLE void confirm();
    // Enter in the field: checks the prompt like OK; does nothing special for a new PIN.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void textChanged();
    void errorChanged();

private:
    Mode m_mode;
    QString m_title;
    QPointer<Navigator> m_navigator;
    QString m_text;
    QString m_error;
};

// The rows of the locked-categories page: a heading per section, then its categories.
class LockedCategoryRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by LockedCategories")

public:
    enum Role { KindRole = Qt::UserRole + 1, LabelRole, KeyRole, CheckedRole };

    struct Row {
        bool heading = false;
        QString label;
        QString key;
    };

    explicit LockedCategoryRows(QObject *parent = nullptr);

    void reset(QList<Row> rows, const QSet<QString> *locked);
    void keyChanged(const QString &key);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
    const QSet<QString> *m_locked = nullptr;
};

// The page listing the categories of the three library sections of one profile, each with a
// check box; every change is stored at once.
class LockedCategories : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through ParentalControl")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(zelto::LockedCategoryRows *rows READ rows CONSTANT)

public:
    LockedCategories(QString profileId, std::shared_ptr<Source> source, QObject *parent = nullptr);

    static QUrl viewUrl();

    bool loading() const { return m_loading; }
    LockedCategoryRows *rows() { return &m_rows; }
    // The keys ticked on screen, which are also the stored ones.
    QSet<QString> lockedKeys() const { return m_locked; }

    // Ticks or clears the category of row `row`; headings are ignored.
    Q_INVOKABLE void setChecked(int row, bool checked);
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE bool isHeading(int row) const;

    // Completes once the list is shown (or the page has closed).
    QCoro::Task<> loaded();

Q_SIGNALS:
    void loadingChanged();

private:
    QCoro::Task<> load();

    QString m_profileId;
    std::shared_ptr<Source> m_source;
    QSet<QString> m_locked;
    LockedCategoryRows m_rows;
    bool m_loading = true;
    std::shared_ptr<OneShot> m_loaded = std::make_shared<OneShot>();
    LoadScope m_loads;
};

// The PIN prompt and the actions of the settings entries "Set PIN" / "Change PIN",
// "Remove PIN" and "Locked categories".
class ParentalControl {
public:
    ParentalControl() = delete;

    // True at once when no PIN is set; otherwise shows the prompt and gives true only after
    // the right PIN, false when the prompt is cancelled or dismissed.
    static QCoro::Task<bool> askPin(Navigator *navigator,
                                    QString title = QStringLiteral("Enter PIN"));
    // Asks for the current PIN when one exists, then for a new one of four characters; gives
    // true when the PIN was stored, so that the caller redraws its entries.
    static QCoro::Task<bool> _setPin(Navigator *navigator);
    // Gives true when the PIN was removed after it was entered.
    static QCoro::Task<bool> _removePin(Navigator *navigator);
    // Without a PIN only says "Set a PIN first"; otherwise asks for the PIN and, when the
    // calling screen `caller` is still open, opens the locked-categories page for the profile
    // and completes when that page closes. Gives whether the page was opened.
    static QCoro::Task<bool> _lockCategories(Navigator *navigator, QPointer<QObject> caller,
                                             QString profileId, std::shared_ptr<Source> source);
};

} // namespace zelto
