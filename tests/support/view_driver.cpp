/*
 * Finds items by walking the window's tree, sends key events through QTest and reads the focus
 * back from the window. A window has to be set before keys are sent; the lookups and focus queries
 * answer with null, empty or false without one. Pictures wait for the page stack to come to rest,
 * so that they don't catch a transition halfway.
 */
#include "support/view_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickView>
#include <QTest>

namespace zelto::test {

namespace {

constexpr int kSettleMs = 10000;

// Depth first, a parent before its children, so the first match in tree order wins. With shownOnly
// a hidden item ends the search of its whole branch.
QQuickItem *search(QQuickItem *item, const QString &name, bool shownOnly) {
    if (!item || (shownOnly && !item->isVisible()))
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = search(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *ViewDriver::find(const QString &name) const {
    return m_window ? search(m_window->contentItem(), name, true) : nullptr;
}

QQuickItem *ViewDriver::item(const QString &name) const {
    return m_window ? search(m_window->contentItem(), name, false) : nullptr;
}

QQuickItem *ViewDriver::findIn(QQuickItem *root, const QString &name) {
    return search(root, name, true);
}

QQuickItem *ViewDriver::itemIn(QQuickItem *root, const QString &name) {
    return search(root, name, false);
}

// Goes by QObject ownership, not the visual tree, so it can miss items that find() sees. The root
// itself is not a candidate.
QQuickItem *ViewDriver::child(const QString &name) const {
    if (!m_window)
        return nullptr;
    auto *view = qobject_cast<QQuickView *>(m_window.data());
    QObject *root = view ? view->rootObject() : m_window->contentItem();
    return root ? root->findChild<QQuickItem *>(name) : nullptr;
}

QString ViewDriver::focused() const {
    QQuickItem *at = m_window ? m_window->activeFocusItem() : nullptr;
    // Here an unnamed focused item gives an empty string; its parents are not tried.
    if (m_naming == FocusName::Item)
        return at ? at->objectName() : QString();
    for (; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty() && at->objectName() != QLatin1String("tvTextFieldInput"))
            return at->objectName();
    }
    return QString();
}

// False for a hidden item too, since find() passes over those.
bool ViewDriver::focusInside(const QString &name) const {
    QQuickItem *target = find(name);
    for (QQuickItem *at = m_window ? m_window->activeFocusItem() : nullptr; target && at;
         at = at->parentItem()) {
        if (at == target)
            return true;
    }
    return false;
}

// Innermost first and at most four names, with the class name standing in for an unnamed item.
QString ViewDriver::focusPath() const {
    QStringList path;
    for (QQuickItem *at = m_window ? m_window->activeFocusItem() : nullptr; at && path.size() < 4;
         at = at->parentItem())
        path.append(at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className())
                                               : at->objectName());
    return path.join(QStringLiteral(" < "));
}

void ViewDriver::key(Qt::Key k, int times) {
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(m_window.data(), k);
        // Views move their focus through calls queued for later.
        QCoreApplication::processEvents();
    }
}

void ViewDriver::type(const QString &text) {
    for (const QChar c : text)
        QTest::keyClick(m_window.data(), c.toLatin1());
}

// A window without a shown page stack counts as settled, so waiting on it ends at once.
bool ViewDriver::settled() const {
    QQuickItem *stack = find(QStringLiteral("pageStack"));
    return !stack || !stack->property("busy").toBool();
}

// QVERIFY2 returns from this function only: the failure is recorded, but the calling test goes on
// unless it checks for it.
void ViewDriver::waitSettled() {
    QVERIFY2(QTest::qWaitFor([this] { return settled(); }, kSettleMs),
             "the page stack never stood still");
}

void ViewDriver::shot(const QString &name) {
    if (m_shots.isEmpty() || !m_window)
        return;
    QVERIFY2(QTest::qWaitFor([this] { return settled(); }, kSettleMs),
             qPrintable("the pages to stand still for the picture " + name));
    QDir().mkpath(m_shots);
    const QString file = QDir(m_shots).filePath(name + QStringLiteral(".png"));
    QVERIFY2(m_window->grabWindow().save(file), qPrintable("saving " + file));
}

} // namespace zelto::test
