#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelto {

// A QR code of `text`, drawn black on white with its quiet zone, filling the item.
class QrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCode(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Modules along one side, 0 when nothing could be encoded.
    int modules() const { return m_size; }
    // Whether the module at (x, y) is dark.
    bool isDark(int x, int y) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    int m_size = 0;
    QByteArray m_modules;
};

} // namespace zelto
