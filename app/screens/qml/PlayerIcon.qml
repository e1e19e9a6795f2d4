import QtQuick

// The player's icons, drawn as paths so that they look the same whatever fonts the system has.
Canvas {
    id: icon

    property string name
    property color color: "white"
    // Arrows that point along the reading direction turn round right to left.
    property bool mirrored: false

    implicitWidth: 24
    implicitHeight: 24
    antialiasing: true
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.mirrored ? -1 : 1
    }

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height) / 24
        ctx.save()
        ctx.translate((width - 24 * s) / 2, (height - 24 * s) / 2)
        ctx.scale(s, s)
        ctx.fillStyle = icon.color
        ctx.strokeStyle = icon.color
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const tri = (x1, y1, x2, y2, x3, y3) => {
            ctx.beginPath(); ctx.moveTo(x1, y1); ctx.lineTo(x2, y2); ctx.lineTo(x3, y3)
            ctx.closePath(); ctx.fill()
        }
        const line = (x1, y1, x2, y2) => {
            ctx.beginPath(); ctx.moveTo(x1, y1); ctx.lineTo(x2, y2); ctx.stroke()
        }
        const heart = () => {
            ctx.beginPath()
            ctx.moveTo(12, 20.5)
            ctx.bezierCurveTo(4, 14.5, 2, 11, 3.2, 7.6)
            ctx.bezierCurveTo(4.6, 4, 9.6, 3.4, 12, 7.2)
            ctx.bezierCurveTo(14.4, 3.4, 19.4, 4, 20.8, 7.6)
            ctx.bezierCurveTo(22, 11, 20, 14.5, 12, 20.5)
            ctx.closePath()
        }
        switch (icon.name) {
        case "play": tri(7, 4, 20, 12, 7, 20); break
        case "pause": ctx.fillRect(6, 4, 4, 16); ctx.fillRect(14, 4, 4, 16); break
        case "previous": ctx.fillRect(4, 5, 3, 14); tri(20, 5, 8, 12, 20, 19); break
        case "next": ctx.fillRect(17, 5, 3, 14); tri(4, 5, 16, 12, 4, 19); break
        case "rewind": tri(12, 6, 3, 12, 12, 18); tri(21, 6, 12, 12, 21, 18); break
        case "forward": tri(3, 6, 12, 12, 3, 18); tri(12, 6, 21, 12, 12, 18); break
        case "heart": heart(); ctx.fill(); break
        case "heartOutline": heart(); ctx.stroke(); break
        case "info":
            ctx.beginPath(); ctx.arc(12, 12, 9, 0, Math.PI * 2); ctx.stroke()
            ctx.fillRect(11, 10.5, 2, 7)
            ctx.beginPath(); ctx.arc(12, 7.5, 1.3, 0, Math.PI * 2); ctx.fill()
            break
        case "close": line(6, 6, 18, 18); line(18, 6, 6, 18); break
        case "back":
            line(19, 12, 5, 12); line(11, 6, 5, 12); line(11, 18, 5, 12); break
        case "list":
            for (let y of [6, 12, 18]) { ctx.fillRect(3, y - 1.2, 2.4, 2.4); line(8, y, 21, y) }
            break
        case "episodes":
            ctx.strokeRect(3, 5, 18, 14); tri(10, 9, 15, 12, 10, 15); break
        case "audio":
            ctx.beginPath(); ctx.moveTo(3, 9); ctx.lineTo(7, 9); ctx.lineTo(12, 4.5)
            ctx.lineTo(12, 19.5); ctx.lineTo(7, 15); ctx.lineTo(3, 15); ctx.closePath(); ctx.fill()
            ctx.beginPath(); ctx.arc(12, 12, 4.5, -Math.PI / 4, Math.PI / 4); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 12, 8, -Math.PI / 4, Math.PI / 4); ctx.stroke()
            break
        case "subtitles":
            ctx.strokeRect(2.5, 5, 19, 14)
            line(6, 11, 11, 11); line(13, 11, 18, 11); line(6, 15, 15, 15)
            break
        case "aspect":
            ctx.strokeRect(2.5, 5, 19, 14)
            line(6, 9, 6, 8); line(6, 8, 9, 8); line(18, 15, 18, 16); line(18, 16, 15, 16)
            break
        case "speed":
            ctx.beginPath(); ctx.arc(12, 14, 9, Math.PI, 2 * Math.PI); ctx.stroke()
            line(12, 14, 17, 8)
            ctx.beginPath(); ctx.arc(12, 14, 1.8, 0, Math.PI * 2); ctx.fill()
            break
        case "multi":
            ctx.fillRect(3, 4, 8, 7); ctx.fillRect(13, 4, 8, 7)
            ctx.fillRect(3, 13, 8, 7); ctx.fillRect(13, 13, 8, 7)
            break
        case "error":
            ctx.beginPath(); ctx.moveTo(12, 3); ctx.lineTo(22, 20); ctx.lineTo(2, 20)
            ctx.closePath(); ctx.stroke()
            ctx.fillRect(11, 9, 2, 6)
            ctx.beginPath(); ctx.arc(12, 17.2, 1.2, 0, Math.PI * 2); ctx.fill()
            break
        case "check": line(5, 12.5, 10, 17.5); line(10, 17.5, 19, 7); break
        }
        ctx.restore()
    }
}
