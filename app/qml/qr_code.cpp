/*
 * Encodes a text into a square grid of modules when the text changes, and draws that grid on each
 * paint. The setter fills the size and bytes that the other methods read; size 0 leaves a plain
 * white item.
 */
#include "qml/qr_code.h"

#include <QPainter>

#include <qrencode.h>

namespace zelto {

QrCode::QrCode(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void QrCode::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    // Reset first, so an empty text or a failed encoding keeps nothing of the previous code.
    m_size = 0;
    m_modules.clear();
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        if (QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
            m_size = code->width;
            // A deep copy, since the library's buffer is freed just below.
            m_modules = QByteArray(reinterpret_cast<const char *>(code->data),
                                   qsizetype(code->width) * code->width);
            QRcode_free(code);
        }
    }
    Q_EMIT textChanged();
    update();
}

bool QrCode::isDark(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return false;
    // Modules lie row by row, one byte each, and only the lowest bit tells dark from light.
    return (static_cast<unsigned char>(m_modules.at(y * m_size + x)) & 1) != 0;
}

void QrCode::paint(QPainter *painter) {
    painter->fillRect(boundingRect(), Qt::white);
    if (m_size == 0)
        return;
    // Four modules of white on each side let phone cameras find the code.
    const int quiet = 4;
    const qreal side = std::min(width(), height());
    // With 21 modules in a 290 pixel square, 290 / 29 gives 10 pixels each and a margin of 40.
    const qreal module = side / (m_size + 2 * quiet);
    const qreal left = (width() - module * m_size) / 2;
    const qreal top = (height() - module * m_size) / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y))
                painter->drawRect(QRectF(left + x * module, top + y * module, module, module));
        }
    }
}

} // namespace zelto
