#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;

namespace zelto::test {

// A forwarding HTTP proxy on a free loopback port, as offices run them: plain requests in
// absolute form are forwarded, and CONNECT tunnels only to port 443. Every host name is taken
// to mean this machine, so tests can use names that no resolver knows.
class HttpProxy : public QObject {
    Q_OBJECT

public:
    explicit HttpProxy(QObject *parent = nullptr);

    quint16 port() const;
    // The address to put in http_proxy and https_proxy.
    QByteArray address() const;
    // The request line of every request received, in order.
    QList<QByteArray> requestLines() const { return m_lines; }

private:
    void accept();

    QTcpServer *m_server = nullptr;
    QList<QByteArray> m_lines;
};

} // namespace zelto::test
