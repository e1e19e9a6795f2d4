/*
 * Puts a PIN prompt in front of the locked categories and of changes to the PIN itself. The
 * ParentalControl coroutines open a PinDialog or a LockedCategories page on the navigator and
 * wait; the dialog answers through Navigator::close(), and the type of that answer tells a success
 * from a cancel. The categories page loads its sections one after another, then hands its row
 * model a pointer to its own set of locked keys, so a tick changes the set first, then the view,
 * then the store.
 */
#include "screens/parental_control.h"

#include "core/i18n.h"
#include "services/source.h"
#include "services/store.h"

#include <algorithm>

namespace zelto {

PinDialog::PinDialog(Mode mode, QString title, Navigator *navigator, QObject *parent)
    : QObject(parent), m_mode(mode), m_title(std::move(title)), m_navigator(navigator) {}

QUrl PinDialog::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/PinDialogView.qml"));
}

QString PinDialog::confirmKey() const {
    // The view looks the key up, so the button follows a change of language.
    return checking() ? QStringLiteral(QT_TRANSLATE_NOOP("zelto", "OK"))
                      : QStringLiteral(QT_TRANSLATE_NOOP("zelto", "SAVE"));
}

void PinDialog::setText(const QString &text) {
    // Cut to 6 characters for the prompt and 4 for a new PIN, so "12345" becomes "1234" in the
    // latter; if the cut text equals the present one, no signal goes out.
    const QString kept = text.left(maximumLength());
    if (kept == m_text)
        return;
    m_text = kept;
    Q_EMIT textChanged();
}

void PinDialog::confirm() {
    if (!m_navigator)
        return;
    if (!checking()) {
        // A new PIN of the wrong length is dropped without a word.
        m_navigator->close(this, m_text.size() == kNewPinLength ? QVariant(m_text) : QVariant());
        return;
    }
    if (Store::checkPin(m_text)) {
        m_navigator->close(this, true);
        return;
    }
    // Attempts are never limited, so that a child's guesses cannot lock the owner out.
    m_error = QStringLiteral("Wrong PIN");
    Q_EMIT errorChanged();
}

void PinDialog::submit() {
    if (checking())
        confirm();
}

void PinDialog::cancel() {
    // A cancelled check gives false and a cancelled new PIN a null value; askPin() and _setPin()
    // read either as a refusal.
    if (m_navigator)
        m_navigator->close(this, checking() ? QVariant(false) : QVariant());
}

LockedCategoryRows::LockedCategoryRows(QObject *parent) : QAbstractListModel(parent) {}

// `locked` is borrowed, not copied: the set must outlive the model's use of it, and a later change
// to it is announced to the view through keyChanged().
void LockedCategoryRows::reset(QList<Row> rows, const QSet<QString> *locked) {
    beginResetModel();
    m_rows = std::move(rows);
    m_locked = locked;
    endResetModel();
}

void LockedCategoryRows::keyChanged(const QString &key) {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].heading && m_rows[i].key == key)
            Q_EMIT dataChanged(index(i), index(i), {CheckedRole});
    }
}

int LockedCategoryRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LockedCategoryRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return row.heading ? QStringLiteral("heading") : QStringLiteral("category");
    case Qt::DisplayRole:
    case LabelRole:
        return row.label;
    case KeyRole:
        return row.key;
    case CheckedRole:
        return !row.heading && m_locked && m_locked->contains(row.key);
    default:
        return {};
    }
}

QHash<int, QByteArray> LockedCategoryRows::roleNames() const {
    return {{KindRole, "kind"}, {LabelRole, "label"}, {KeyRole, "key"}, {CheckedRole, "checked"}};
}

LockedCategories::LockedCategories(QString profileId, std::shared_ptr<Source> source,
                                   QObject *parent)
    : QObject(parent), m_profileId(std::move(profileId)), m_source(std::move(source)),
      m_locked(Store::locked(m_profileId)), m_rows(this) {
    // Started here and not awaited; whoever needs the finished list waits on loaded().
    load();
}

QUrl LockedCategories::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/LockedCategoriesView.qml"));
}

QCoro::Task<> LockedCategories::loaded() {
    co_await waitFor(m_loaded);
}

QCoro::Task<> LockedCategories::load() {
    QPointer<LockedCategories> self(this);
    // Held here too, so that the source outlives a page closed while a request is out.
    const std::shared_ptr<Source> source = m_source;
    // The one-shot is shared with this coroutine, so it can still be fired, and loaded() released,
    // after the page is gone.
    const std::shared_ptr<OneShot> done = m_loaded;
    struct Section {
        const char *name;
        const char *heading;
        QCoro::Task<QList<Category>> (Source::*fetch)(CancelFlag);
    };
    static const Section sections[] = {
        {"live", QT_TRANSLATE_NOOP("zelto", "Live TV"), &Source::liveCategories},
        {"movies", QT_TRANSLATE_NOOP("zelto", "Movies"), &Source::vodCategories},
        {"series", QT_TRANSLATE_NOOP("zelto", "Series"), &Source::seriesCategories},
    };
    QList<LockedCategoryRows::Row> rows;
    for (const Section &section : sections) {
        QList<Category> categories;
        if (source) {
            try {
                categories = co_await ((*source).*section.fetch)(m_loads.token());
            } catch (const std::exception &) {
                // A section that cannot be listed is left out; the others still show.
                categories.clear();
            }
        }
        // The page may have been deleted during the request, so no member may be touched before
        // this test.
        if (!self) {
            done->fire();
            co_return;
        }
        if (categories.isEmpty())
            continue;
        rows.append({true, QString::fromLatin1(section.heading), QString()});
        // The section name keeps equal ids apart: category 12 is "movies:12" under movies and
        // "series:12" under series.
        const QString prefix = QString::fromLatin1(section.name) + QLatin1Char(':');
        for (const Category &category : std::as_const(categories))
            rows.append({false, category.name(), prefix + category.id()});
    }
    // The rows are handed over in one reset after the last section; until then the model stays
    // empty and `loading` true.
    m_rows.reset(std::move(rows), &m_locked);
    m_loading = false;
    Q_EMIT loadingChanged();
    done->fire();
}

void LockedCategories::setChecked(int row, bool checked) {
    const QList<LockedCategoryRows::Row> &rows = m_rows.rows();
    if (row < 0 || row >= rows.size() || rows[row].heading)
        return;
    const QString key = rows[row].key;
    if (m_locked.contains(key) == checked)
        return;
    if (checked)
        m_locked.insert(key);
    else
        m_locked.remove(key);
    // The set is changed before this call, because the model answers CheckedRole from that same
    // set.
    m_rows.keyChanged(key);
    Store::setLocked(m_profileId, m_locked);
}

bool LockedCategories::isHeading(int row) const {
    const QList<LockedCategoryRows::Row> &rows = m_rows.rows();
    return row >= 0 && row < rows.size() && rows[row].heading;
}

void LockedCategories::toggle(int row) {
    const QList<LockedCategoryRows::Row> &rows = m_rows.rows();
    if (row < 0 || row >= rows.size() || rows[row].heading)
        return;
    setChecked(row, !m_locked.contains(rows[row].key));
}

QCoro::Task<bool> ParentalControl::askPin(Navigator *navigator, QString title) {
    if (!Store::hasPin())
        co_return true;
    if (!navigator)
        co_return false;
    auto *dialog = new PinDialog(PinDialog::Mode::Check, std::move(title), navigator);
    const QVariant result = co_await navigator->showDialog(dialog, PinDialog::viewUrl());
    // A dialog closed by a reset gives a null value, which is no Bool and so counts as a refusal.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

QCoro::Task<bool> ParentalControl::_setPin(Navigator *navigator) {
    // The navigator can go away while the prompt is open, so it is tracked and tested again before
    // the second dialog.
    QPointer<Navigator> nav(navigator);
    if (Store::hasPin()) {
        const bool known = co_await askPin(navigator, QStringLiteral("Current PIN"));
        if (!known)
            co_return false;
    }
    if (!nav)
        co_return false;
    auto *dialog =
        new PinDialog(PinDialog::Mode::NewPin,
                      QStringLiteral(QT_TRANSLATE_NOOP("zelto", "New PIN (4 digits)")), nav);
    const QVariant result = co_await nav->showDialog(dialog, PinDialog::viewUrl());
    // A cancelled dialog or a PIN of the wrong length answers null, which becomes an empty string
    // here, fails the length test and leaves the stored PIN as it was.
    const QString pin = result.typeId() == QMetaType::QString ? result.toString() : QString();
    if (pin.size() != PinDialog::kNewPinLength)
        co_return false;
    co_await Store::setPin(pin);
    co_return true;
}

QCoro::Task<bool> ParentalControl::_removePin(Navigator *navigator) {
    if (!Store::hasPin())
        co_return false;
    const bool known = co_await askPin(navigator, QStringLiteral("Enter PIN to remove"));
    if (!known)
        co_return false;
    co_await Store::setPin(QString());
    co_return true;
}

QCoro::Task<bool> ParentalControl::_lockCategories(Navigator *navigator, QPointer<QObject> caller,
                                                   QString profileId,
                                                   std::shared_ptr<Source> source) {
    QPointer<Navigator> nav(navigator);
    if (!nav)
        co_return false;
    // Tested before askPin(), which gives true at once when no PIN exists and would let the page
    // open without a prompt.
    if (!Store::hasPin()) {
        nav->showMessage(tr(QStringLiteral("Set a PIN first")), Navigator::kMessageMs);
        co_return false;
    }
    const bool known = co_await askPin(navigator);
    // The calling screen and the navigator may both have gone during the prompt, even when the PIN
    // was right.
    if (!known || !caller || !nav)
        co_return false;
    auto *page = new LockedCategories(std::move(profileId), std::move(source));
    co_await nav->push(page, LockedCategories::viewUrl());
    co_return true;
}

} // namespace zelto
