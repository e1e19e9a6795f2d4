#include "key_nav.h"

#include "core/app_state.h"

#include <QJSEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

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
        // A control may hold controls of its own (a card's refresh button); a list, a grid or a
        // text field moves inside itself.
        if (!item->inherits("QQuickControl") || item->inherits("QQuickFlickable") ||
            KeyNav::editsText(item))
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

QQuickItem *controlOf(QQuickItem *item) {
    while (item && !item->activeFocusOnTab())
        item = item->parentItem();
    return item;
}

QQuickItem *itemViewAround(QQuickItem *item) {
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (p->inherits("QQuickItemView"))
            return p;
        if (isLayer(p))
            break;
    }
    return nullptr;
}

bool usable(const QQuickItem *item) {
    return item && item->window() && item->isVisible() && item->isEnabled() && item->width() > 0 &&
           item->height() > 0;
}

// Remembers, per window, the controls that had the focus, and takes the focus back to one of
// them when a closing popup leaves it on the window itself, where no key reaches a control.
class FocusKeeper : public QObject {
public:
    FocusKeeper(QQuickItem *root, QQuickWindow *window) : QObject(window), m_root(root) {
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::changed);
    }

    static FocusKeeper *of(const QQuickWindow *window) {
        if (!window)
            return nullptr;
        // The class has no meta-object of its own, so the cast is the C++ one.
        for (QObject *child : window->children()) {
            if (auto *keeper = dynamic_cast<FocusKeeper *>(child))
                return keeper;
        }
        return nullptr;
    }

    // The newest remembered control still shown inside `scope`.
    QQuickItem *recent(const QQuickItem *scope) const {
        for (auto it = m_recent.crbegin(); it != m_recent.crend(); ++it) {
            QQuickItem *item = *it;
            if (usable(item) && inside(item, scope))
                return item;
        }
        return nullptr;
    }

private:
    bool lost(const QQuickItem *item) const {
        auto *window = static_cast<QQuickWindow *>(parent());
        return !item || item == window->contentItem() || item == m_root;
    }

    void changed() {
        auto *window = static_cast<QQuickWindow *>(parent());
        QQuickItem *item = window->activeFocusItem();
        if (!lost(item)) {
            QQuickItem *control = controlOf(item);
            if (!control)
                return;
            m_recent.removeAll(control);
            m_recent.append(control);
            m_recent.removeAll(nullptr);
            // Enough to step back through a menu opened from a sheet over a dialog.
            while (m_recent.size() > 16)
                m_recent.removeFirst();
            return;
        }
        // A closing view hands the focus on within the same turn of the event loop; only
        // what is still lost after it is taken back.
        if (!m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, &FocusKeeper::recover);
        }
    }

    void recover() {
        m_pending = false;
        auto *window = static_cast<QQuickWindow *>(parent());
        if (!m_root || !lost(window->activeFocusItem()))
            return;
        QVariant top;
        QMetaObject::invokeMethod(m_root, "topView", Q_RETURN_ARG(QVariant, top));
        QQuickItem *scope = top.value<QQuickItem *>();
        KeyNav::restoreFocus(scope ? scope : m_root.data());
    }

    QPointer<QQuickItem> m_root;
    QList<QPointer<QQuickItem>> m_recent;
    bool m_pending = false;
};

} // namespace

bool KeyNav::activates(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

bool KeyNav::chooses(int key) {
    return activates(key) || key == Qt::Key_Space;
}

bool KeyNav::goesBack(int key, QQuickItem *focused) {
    return key == Qt::Key_Escape || key == Qt::Key_Back ||
           (key == Qt::Key_Backspace && !editsText(focused));
}

bool KeyNav::pages(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
           key == Qt::Key_End;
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
        const bool nested = from.contains(c) || c.contains(from);
        // A card's own button is entered from above or below; sideways goes on to the next card,
        // so Right then OK never presses something the user did not see coming.
        if (nested && !vertical)
            continue;
        // Half-overlapping controls still count as lying that way, but far less than clear ones.
        if (!nested && edgeGap < -std::min(vertical ? from.height() : from.width(),
                                           vertical ? c.height() : c.width()) /
                                     2)
            continue;
        const qreal across = vertical ? gap(from.left(), from.right(), c.left(), c.right())
                                      : gap(from.top(), from.bottom(), c.top(), c.bottom());
        // Sideways stays in its row or the next: at the end of a header, Right must not drop
        // into a strip of tiles far below it.
        if (!vertical && !nested && across > std::max(from.height(), c.height()))
            continue;
        const qreal offset = vertical ? std::abs(c.center().x() - from.center().x())
                                      : std::abs(c.center().y() - from.center().y());
        // A control inside the focused one (or around it) has no gap to it: it comes before
        // its neighbours, the nearer its centre the sooner.
        const qreal score = nested ? (along + offset) * 0.02
                                   : std::max<qreal>(0, edgeGap) + across * 1.5 + offset * 0.05;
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
    QQuickItem *control = controlOf(from);
    if (!control)
        return focusFirst(layerOf(from));
    QList<QQuickItem *> targets = controls(layerOf(control));
    targets.removeAll(control);
    // The frame around a text field would only hand the focus back to it.
    if (editsText(control))
        targets.removeIf([control](QQuickItem *item) { return inside(control, item); });
    QList<QRectF> others;
    others.reserve(targets.size());
    for (QQuickItem *item : std::as_const(targets))
        others.append(sceneRect(item));
    // In a list or grid the user sees the current row focused, not the whole view.
    QQuickItem *shown = from;
    if (from == control && control->inherits("QQuickItemView"))
        shown = control->property("currentItem").value<QQuickItem *>();
    const QRectF origin = shown != control && usable(shown) && inside(shown, control)
                              ? sceneRect(shown)
                              : sceneRect(control);
    const int index = nearest(origin, others, key);
    if (index < 0)
        return false;
    QQuickItem *target = targets[index];
    // A control that holds the focused one would pass the focus straight back to it.
    if (inside(control, target))
        control->setFocus(false);
    target->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

int KeyNav::pageTarget(int current, int count, int perPage, int columns, int key) {
    if (count <= 0)
        return -1;
    const int from = std::clamp(current, 0, count - 1);
    const int step = std::max(1, perPage) * std::max(1, columns);
    int to = from;
    if (key == Qt::Key_Home)
        to = 0;
    else if (key == Qt::Key_End)
        to = count - 1;
    else if (key == Qt::Key_PageDown)
        to = std::min(count - 1, from + step);
    else if (key == Qt::Key_PageUp)
        to = std::max(0, from - step);
    return to == current ? -1 : to;
}

bool KeyNav::page(QQuickItem *from, int key) {
    if (!from || !pages(key))
        return false;
    // Home and End belong to the text the cursor is in.
    if (editsText(from) && (key == Qt::Key_Home || key == Qt::Key_End))
        return false;
    if (QQuickItem *view = itemViewAround(from); view && usable(view)) {
        const int count = view->property("count").toInt();
        const int current = view->property("currentIndex").toInt();
        int columns = 1;
        qreal row = 0;
        qreal extent = view->height();
        if (view->inherits("QQuickGridView")) {
            const qreal cellWidth = view->property("cellWidth").toReal();
            columns = cellWidth > 0 ? std::max(1, int(view->width() / cellWidth)) : 1;
            row = view->property("cellHeight").toReal();
        } else {
            const bool across = view->property("orientation").toInt() == Qt::Horizontal;
            if (across)
                extent = view->width();
            auto *item = view->property("currentItem").value<QQuickItem *>();
            if (!item)
                item = view->property("contentItem").value<QQuickItem *>()->childItems().value(0);
            if (item)
                row =
                    (across ? item->width() : item->height()) + view->property("spacing").toReal();
        }
        const int perPage = row > 0 ? std::max(1, int(extent / row)) : 1;
        const int target = pageTarget(current, count, perPage, columns, key);
        if (target < 0)
            return false;
        const bool inRow = from != view;
        view->setProperty("currentIndex", target);
        // Through the view's own script face: its position modes are a private type.
        if (QJSEngine *engine = qjsEngine(view)) {
            QJSValue self = engine->toScriptValue(static_cast<QObject *>(view));
            // Contain: the least scrolling that shows the row whole.
            self.property(QStringLiteral("positionViewAtIndex"))
                .callWithInstance(self, {target, 4});
        }
        if (inRow) {
            auto *entry = view->property("currentItem").value<QQuickItem *>();
            const QList<QQuickItem *> parts = controls(entry);
            if (entry && entry->activeFocusOnTab())
                entry->forceActiveFocus(Qt::TabFocusReason);
            else if (!parts.isEmpty())
                parts.first()->forceActiveFocus(Qt::TabFocusReason);
            else
                view->forceActiveFocus(Qt::TabFocusReason);
        }
        return true;
    }
    // Elsewhere a page is as many controls down or up as the scrolling area around shows.
    QQuickItem *start = controlOf(from);
    if (!start)
        return false;
    const bool down = key == Qt::Key_PageDown || key == Qt::Key_End;
    const bool whole = key == Qt::Key_Home || key == Qt::Key_End;
    qreal pageHeight = layerOf(start)->height();
    for (QQuickItem *p = start->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable")) {
            pageHeight = p->height();
            break;
        }
    }
    const qreal startY = sceneRect(start).center().y();
    QQuickWindow *window = start->window();
    QQuickItem *at = start;
    // Bounded, so that controls that lead round in a circle cannot hold the key forever.
    for (int i = 0; i < 500; ++i) {
        if (!whole && std::abs(sceneRect(at).center().y() - startY) >= pageHeight * 0.8)
            break;
        if (!move(at, down ? Qt::Key_Down : Qt::Key_Up))
            break;
        QQuickItem *next = controlOf(window ? window->activeFocusItem() : nullptr);
        if (!next || next == at)
            break;
        at = next;
    }
    return at != start;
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
    // A page may name the control it starts on, the one the user most likely wants first.
    if (auto *first = scope->property("firstFocus").value<QQuickItem *>(); usable(first)) {
        first->forceActiveFocus(Qt::TabFocusReason);
        return true;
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

void KeyNav::keepFocus(QQuickItem *root) {
    if (!root)
        return;
    const auto keep = [root](QQuickWindow *window) {
        if (window && !FocusKeeper::of(window))
            new FocusKeeper(root, window);
    };
    // A root view is made before it is put into its window.
    QObject::connect(root, &QQuickItem::windowChanged, root, keep);
    keep(root->window());
}

bool KeyNav::restoreFocus(QQuickItem *scope) {
    if (!scope)
        return false;
    if (FocusKeeper *keeper = FocusKeeper::of(scope->window())) {
        if (QQuickItem *item = keeper->recent(scope)) {
            item->forceActiveFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return focusFirst(scope);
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
