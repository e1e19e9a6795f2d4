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

    // The page or dialog `item` belongs to: the nearest item that declares itself a focus
    // layer, else the window's content.
    static QQuickItem *layerOf(QQuickItem *item);
    // The visible, enabled controls under `root` that take the focus from the keyboard.
    static QList<QQuickItem *> controls(QQuickItem *root);
    // Of `candidates`, the nearest one from `from` in the direction of `key`.
    static int nearest(const QRectF &from, const QList<QRectF> &candidates, int key);
};

} // namespace zelto
