.pragma library

// Arrow-key focus movement by what the user sees: the nearest focusable control in the
// pressed direction, so right-to-left layouts need nothing of their own.

function collect(item, out) {
    const kids = item.children
    for (let i = 0; i < kids.length; ++i) {
        const child = kids[i]
        if (!child.visible || !child.enabled || child.opacity === 0)
            continue
        if (child.activeFocusOnTab && child.width > 0 && child.height > 0)
            out.push(child)
        // Controls may hold controls of their own, such as a card's refresh button.
        collect(child, out)
    }
}

function rectOf(item, root) {
    const p = item.mapToItem(root, 0, 0)
    return { x: p.x, y: p.y, w: item.width, h: item.height }
}

function gap(a0, a1, b0, b1) {
    if (b1 < a0) return a0 - b1
    if (b0 > a1) return b0 - a1
    return 0
}

// Moves the focus from `from` (inside `root`) towards "left", "right", "up" or "down"; true
// when it moved.
function move(root, from, direction) {
    if (!from)
        return false
    const list = []
    collect(root, list)
    const a = rectOf(from, root)
    const acx = a.x + a.w / 2, acy = a.y + a.h / 2
    let best = null, bestScore = 1e12
    for (let i = 0; i < list.length; ++i) {
        const c = list[i]
        if (c === from || c.activeFocus)
            continue
        const b = rectOf(c, root)
        const bcx = b.x + b.w / 2, bcy = b.y + b.h / 2
        let primary, ortho
        if (direction === "right") {
            if (bcx <= acx + 1) continue
            primary = Math.max(0, b.x - (a.x + a.w)); ortho = gap(a.y, a.y + a.h, b.y, b.y + b.h)
        } else if (direction === "left") {
            if (bcx >= acx - 1) continue
            primary = Math.max(0, a.x - (b.x + b.w)); ortho = gap(a.y, a.y + a.h, b.y, b.y + b.h)
        } else if (direction === "down") {
            if (bcy <= acy + 1) continue
            primary = Math.max(0, b.y - (a.y + a.h)); ortho = gap(a.x, a.x + a.w, b.x, b.x + b.w)
        } else {
            if (bcy >= acy - 1) continue
            primary = Math.max(0, a.y - (b.y + b.h)); ortho = gap(a.x, a.x + a.w, b.x, b.x + b.w)
        }
        // Something that shares the focused control's column is above or below it, not
        // beside it (and the other way round for up and down).
        const sideways = (direction === "left" || direction === "right")
        const primaryGap = sideways ? gap(a.x, a.x + a.w, b.x, b.x + b.w)
                                    : gap(a.y, a.y + a.h, b.y, b.y + b.h)
        if (primaryGap === 0 && ortho > 0)
            continue
        const along = (direction === "left" || direction === "right") ? Math.abs(bcy - acy)
                                                                       : Math.abs(bcx - acx)
        // The centres count too, so that a control inside the one focused (a card's refresh
        // button) comes before the next card.
        const centres = (direction === "left" || direction === "right") ? Math.abs(bcx - acx)
                                                                        : Math.abs(bcy - acy)
        const score = primary + centres * 0.5 + ortho * 4 + along * 0.05
        if (score < bestScore) {
            bestScore = score
            best = c
        }
    }
    if (!best)
        return false
    best.forceActiveFocus(Qt.TabFocusReason)
    return true
}

function directionOf(key) {
    if (key === Qt.Key_Left) return "left"
    if (key === Qt.Key_Right) return "right"
    if (key === Qt.Key_Up) return "up"
    if (key === Qt.Key_Down) return "down"
    return ""
}

function isActivate(key) {
    return key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_Select
}

function isBack(key) {
    return key === Qt.Key_Escape || key === Qt.Key_Backspace || key === Qt.Key_Back
}

// The item focus starts from: a grid's or list's current entry rather than the whole view.
function focusOrigin(item) {
    if (item && item.currentItem !== undefined && item.currentItem)
        return item.currentItem
    return item
}

// Scrolls `flick` so that `item` (inside it) shows whole.
function ensureVisible(flick, item) {
    if (!flick || !item)
        return
    const p = item.mapToItem(flick.contentItem, 0, 0)
    if (p.y < flick.contentY)
        flick.contentY = Math.max(0, p.y - 8)
    else if (p.y + item.height > flick.contentY + flick.height)
        flick.contentY = Math.min(Math.max(0, flick.contentHeight - flick.height),
                                  p.y + item.height - flick.height + 8)
}

// Scrolls the horizontal `flick` so that `item` shows whole.
function ensureVisibleX(flick, item) {
    if (!flick || !item)
        return
    const p = item.mapToItem(flick.contentItem, 0, 0)
    if (p.x < flick.contentX)
        flick.contentX = p.x
    else if (p.x + item.width > flick.contentX + flick.width)
        flick.contentX = p.x + item.width - flick.width
}
