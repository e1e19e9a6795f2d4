#pragma once

#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelto {

// Keyboard and remote control for every screen: arrows move the focus to the nearest control
// on screen in that direction (so right to left mirrors by itself), a page gives its first
// control the focus when it opens, and the focused control is scrolled into view.
class KeyNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static KeyNav *create(QQmlEngine *, QJSEngine *) { return new KeyNav; }

    // Margin kept visible around a control scrolled into view.
    static constexpr qreal kRevealMargin = 20;

    // Enter, keypad Enter and the remote's OK, which press what Space presses.
    Q_INVOKABLE static bool activates(int key);
    // The keys that choose a row of a list or menu that is not a button, which takes Space too.
    Q_INVOKABLE static bool chooses(int key);
    // Escape and the remote's Back, and Backspace unless `focused` edits text.
    Q_INVOKABLE static bool goesBack(int key, QQuickItem *focused = nullptr);
    // Page Up/Down, Home and End.
    Q_INVOKABLE static bool pages(int key);
    // Whether `item` edits text, so that Backspace and the side arrows belong to it.
    Q_INVOKABLE static bool editsText(QQuickItem *item);
    // Moves the focus from `from` to the nearest control in the direction of the arrow `key`
    // inside the same focus layer; false when there is none.
    Q_INVOKABLE static bool move(QQuickItem *from, int key);
    // Focuses the first control of `scope` in reading order unless the focus already is on a
    // control inside it; false when it has none.
    Q_INVOKABLE static bool focusFirst(QQuickItem *scope);
    // Scrolls every flickable around `item` so that it shows with a margin.
    Q_INVOKABLE static void reveal(QQuickItem *item);
    // Page Up/Down and Home/End from `from`: in a list or grid a page of rows or its ends, else
    // a page of controls down or up the screen; false when the key is not one of them or the
    // focus cannot go further.
    Q_INVOKABLE static bool page(QQuickItem *from, int key);
    // Keeps the keyboard focus of `root`'s window on a control: when a menu, dialog or sheet
    // closes and leaves it on the window itself, it goes back to the control that had it last in
    // the view `root.topView()` names, else to that view's first control.
    Q_INVOKABLE static void keepFocus(QQuickItem *root);
    // Gives the focus to the control under `scope` that had it most recently, else to the first.
    Q_INVOKABLE static bool restoreFocus(QQuickItem *scope);

    // The page or dialog `item` belongs to: the nearest item that declares itself a focus
    // layer, else the window's content.
    static QQuickItem *layerOf(QQuickItem *item);
    // The visible, enabled controls under `root` that take the focus from the keyboard.
    static QList<QQuickItem *> controls(QQuickItem *root);
    // Of `candidates`, the nearest one from `from` in the direction of `key`; a candidate
    // inside `from` (a card's own button) or around it counts by its centre.
    static int nearest(const QRectF &from, const QList<QRectF> &candidates, int key);
    // The row a list or grid goes to from `current` of `count` rows on Page Up/Down or
    // Home/End, `perPage` rows to a page and `columns` to a line; -1 when it stays.
    static int pageTarget(int current, int count, int perPage, int columns, int key);
};

} // namespace zelto
