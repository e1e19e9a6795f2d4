#include "key_nav.h"

#include "core/app_state.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelto {

namespace {

bool isLayer(const QQuickItem *item) {
    return item->property("focusLayer").toBool();
}

void collect(QQuickItem *item, QList<QQuickItem *> &out, bool root) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0)
        return;
    // Layouts place what just became visible only before the next frame; the arrow is judged
    // on the places the user is about to see.
    item->ensurePolished();
    // A nested layer (an open dialog) is not part of the one below it.
    if (!root && isLayer(item))
        return;
    if (!root && item->activeFocusOnTab() && item->width() > 0 && item->height() > 0) {
        out.append(item);
        return;
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, out, false);
}

bool inside(const QQuickItem *item, const QQuickItem *scope) {
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (p == scope)
            return true;
    }
    return false;
}

// Where a control shows: a text with a link counts by its text, not by the width it wraps in.
QRectF sceneRect(const QQuickItem *item) {
    // The item's own box: a text input's bounding rectangle is only its text.
    QRectF box(0, 0, item->width(), item->height());
    if (item->inherits("QQuickText") && !KeyNav::editsText(const_cast<QQuickItem *>(item))) {
        const qreal text = item->property("contentWidth").toReal();
        if (text > 0 && text < box.width()) {
            const int align = item->property("effectiveHorizontalAlignment").toInt();
            if (align & Qt::AlignHCenter)
                box = QRectF(box.x() + (box.width() - text) / 2, box.y(), text, box.height());
            else if (align & Qt::AlignRight)
                box.setLeft(box.right() - text);
            else
                box.setWidth(text);
        }
    }
    return item->mapRectToScene(box);
}

// Gap between two intervals, 0 when they overlap.
qreal gap(qreal aStart, qreal aEnd, qreal bStart, qreal bEnd) {
    return std::max<qreal>(0, std::max(bStart - aEnd, aStart - bEnd));
}

} // namespace

bool KeyNav::activates(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

bool KeyNav::editsText(QQuickItem *item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

QQuickItem *KeyNav::layerOf(QQuickItem *item) {
    QQuickItem *last = item;
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (isLayer(p))
            return p;
        last = p;
    }
    if (item && item->window())
        return item->window()->contentItem();
    return last;
}

QList<QQuickItem *> KeyNav::controls(QQuickItem *root) {
    QList<QQuickItem *> out;
    if (root)
        collect(root, out, true);
    return out;
}

int KeyNav::nearest(const QRectF &from, const QList<QRectF> &candidates, int key) {
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    int best = -1;
    qreal bestScore = std::numeric_limits<qreal>::max();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates[i];
        // How far the candidate lies in the direction of the arrow, by its centre and its edge.
        const qreal centre =
            vertical ? c.center().y() - from.center().y() : c.center().x() - from.center().x();
        const qreal along = forward ? centre : -centre;
        if (along < 1)
            continue;
        const qreal edgeGap = vertical
                                  ? (forward ? c.top() - from.bottom() : from.top() - c.bottom())
                                  : (forward ? c.left() - from.right() : from.left() - c.right());
        // Half-overlapping controls still count as lying that way, but far less than clear ones.
        if (edgeGap <
            -std::min(vertical ? from.height() : from.width(), vertical ? c.height() : c.width()) /
                2)
            continue;
        const qreal across = vertical ? gap(from.left(), from.right(), c.left(), c.right())
                                      : gap(from.top(), from.bottom(), c.top(), c.bottom());
        const qreal offset = vertical ? std::abs(c.center().x() - from.center().x())
                                      : std::abs(c.center().y() - from.center().y());
        const qreal score = std::max<qreal>(0, edgeGap) + across * 1.5 + offset * 0.05;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

bool KeyNav::move(QQuickItem *from, int key) {
    if (!from ||
        (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right))
        return false;
    // The control is the focusable item that holds the focus, not a part inside it.
    QQuickItem *control = from;
    while (control && !control->activeFocusOnTab())
        control = control->parentItem();
    if (!control)
        return focusFirst(layerOf(from));
    QList<QQuickItem *> targets = controls(layerOf(control));
    targets.removeAll(control);
    QList<QRectF> others;
    others.reserve(targets.size());
    for (QQuickItem *item : std::as_const(targets))
        others.append(sceneRect(item));
    const QRectF origin = sceneRect(control);
    const int index = nearest(origin, others, key);
    if (index < 0)
        return false;
    targets[index]->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool KeyNav::focusFirst(QQuickItem *scope) {
    if (!scope)
        return false;
    if (QQuickWindow *window = scope->window()) {
        QQuickItem *focused = window->activeFocusItem();
        // An open dialog keeps the focus whatever the page under it does.
        for (QQuickItem *p = focused; p; p = p->parentItem()) {
            if (p->property("modal").toBool() && !inside(scope, p))
                return false;
        }
        for (QQuickItem *p = focused; p && p != scope; p = p->parentItem()) {
            if (p->activeFocusOnTab() && inside(p, scope) && p->isVisible())
                return true;
        }
    }
    QList<QQuickItem *> items = controls(scope);
    // The back arrow is where the user goes last, not first.
    const auto preferred = std::stable_partition(items.begin(), items.end(), [](QQuickItem *item) {
        return !item->property("backControl").toBool();
    });
    if (items.isEmpty())
        return false;
    const bool rtl = AppState::instance()->rightToLeft();
    const auto before = [rtl](QQuickItem *a, QQuickItem *b) {
        const QRectF ra = sceneRect(a);
        const QRectF rb = sceneRect(b);
        // Controls whose rows overlap read as one line, leading side first.
        if (ra.bottom() <= rb.top() + 1 || rb.bottom() <= ra.top() + 1)
            return ra.top() < rb.top();
        return rtl ? ra.right() > rb.right() : ra.left() < rb.left();
    };
    const auto end = preferred == items.begin() ? items.end() : preferred;
    QQuickItem *first = *std::min_element(items.begin(), end, before);
    first->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

void KeyNav::reveal(QQuickItem *item) {
    if (!item)
        return;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        // A text field shows with its label and counter, not only its input.
        if (p->property("revealWhole").toBool()) {
            item = p;
            continue;
        }
        if (!p->inherits("QQuickFlickable"))
            continue;
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal view = p->height();
        const qreal contentHeight = p->property("contentHeight").toReal();
        const qreal y = p->property("contentY").toReal();
        const qreal origin = p->property("originY").toReal();
        qreal target = y;
        if (r.height() + 2 * kRevealMargin >= view || r.top() - kRevealMargin < y)
            target = r.top() - kRevealMargin;
        else if (r.bottom() + kRevealMargin > y + view)
            target = r.bottom() + kRevealMargin - view;
        // Going up to a control near the top shows the top itself, headings included.
        if (target < y && r.bottom() + kRevealMargin <= origin + view)
            target = origin;
        target =
            std::clamp<qreal>(target, origin, origin + std::max<qreal>(0, contentHeight - view));
        if (!qFuzzyCompare(target + 1, y + 1))
            p->setProperty("contentY", target);
    }
}

} // namespace zelto
