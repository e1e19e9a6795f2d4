#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace zelto::test {

// Drives a real window with the keyboard the way a user does, and reads what it shows: the
// named items, the focused control, and pictures for a person to look at.
class ViewDriver {
public:
    // How the focus is named: by the focused item's own name, or by the nearest named control
    // holding it (a text field's inner input counting as the field).
    enum class FocusName { Item, Control };

    explicit ViewDriver(FocusName naming = FocusName::Item) : m_naming(naming) {}

    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    // The first shown item of that name; items made by repeaters and views hang in the
    // visual tree only, so that is what is searched.
    QQuickItem *find(const QString &name) const;
    // The first item of that name in the visual tree, shown or not.
    QQuickItem *item(const QString &name) const;
    // The first shown item of that name at or under `root`.
    static QQuickItem *findIn(QQuickItem *root, const QString &name);
    // The first item of that name at or under `root`, shown or not.
    static QQuickItem *itemIn(QQuickItem *root, const QString &name);
    // The first item of that name among the root's children, shown or not.
    QQuickItem *child(const QString &name) const;

    static bool shown(QQuickItem *item) { return item && item->isVisible(); }

    QString focused() const;
    // Whether the focus is on the named item or inside it.
    bool focusInside(const QString &name) const;
    // The focused item and a few of its parents, for failure messages.
    QString focusPath() const;

    // Presses `k` `times` times; work the key leaves for the next turn of the event loop
    // is done before this returns.
    void key(Qt::Key k, int times = 1);
    // Types plain characters.
    void type(const QString &text);
    // Presses `k` until `reached` holds, at most `limit` times.
    template <typename Reached> bool pressUntil(Qt::Key k, Reached reached, int limit = 12) {
        for (int i = 0; i < limit && !reached(); ++i)
            key(k);
        return reached();
    }
    // Presses `k` until the focus is on `name`, at most `limit` times.
    bool moveTo(Qt::Key k, const QString &name, int limit = 12) {
        return pressUntil(
            k, [&] { return focused() == name; }, limit);
    }

    // The page stack, when the window has one, stands still.
    bool settled() const;
    // Waits until it does; the test fails when it never does.
    void waitSettled();

    // Where shot() leaves its pictures: ZELTO_SHOTS unless set here; none means no pictures.
    void setShotFolder(const QString &folder) { m_shots = folder; }
    QString shotFolder() const { return m_shots; }
    // Saves what the window shows as `name`.png in the shot folder, once the pages stand still.
    void shot(const QString &name);

private:
    FocusName m_naming;
    QPointer<QQuickWindow> m_window;
    QString m_shots = qEnvironmentVariable("ZELTO_SHOTS");
};

} // namespace zelto::test
