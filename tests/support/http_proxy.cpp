/*
 * Forwards HTTP connections to servers on this machine and records their request lines. `accept`
 * gathers a client's bytes until the head is complete, then opens a second socket upstream, either
 * for a CONNECT tunnel or for a plain request rewritten to a bare path. Once that socket is
 * connected, `pipe` copies raw bytes, so only the first request of a connection is parsed and
 * recorded. The upstream socket is a child of the client's and goes with it.
 */
#include "support/http_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace zelto::test {

namespace {

// Bounds a head whose blank line has not arrived; beyond it the client is dropped without an
// answer.
constexpr qsizetype kMaxHead = 64 * 1024;

// Copies bytes both ways until either side closes, then closes the other.
void pipe(QTcpSocket *client, QTcpSocket *upstream) {
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(client, &QTcpSocket::readyRead, upstream,
                     [client, upstream] { upstream->write(client->readAll()); });
    // Takes what is still unread first, since the last bytes may arrive together with the close;
    // `disconnectFromHost` then waits until they are written.
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::disconnected, upstream,
                     [upstream] { upstream->disconnectFromHost(); });
}

} // namespace

HttpProxy::HttpProxy(QObject *parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HttpProxy::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpProxy::port() const {
    return m_server->serverPort();
}

QByteArray HttpProxy::address() const {
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void HttpProxy::accept() {
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, handled] {
            if (*handled)
                return;
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > kMaxHead)
                    client->abort();
                return;
            }
            *handled = true;
            disconnect(client, &QTcpSocket::readyRead, this, nullptr);
            const qsizetype lineEnd = buffer->indexOf("\r\n");
            const QByteArray line = buffer->first(lineEnd);
            m_lines.append(line);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3) {
                client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            auto *upstream = new QTcpSocket(client);
            if (parts[0] == "CONNECT") {
                // "tv.test:443" gives 443. Without a colon `lastIndexOf` gives -1, so the whole
                // text is converted; a bare host name yields 0 and is refused below.
                const quint16 port = parts[1].mid(parts[1].lastIndexOf(':') + 1).toUShort();
                if (port != 443) {
                    client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                    client->disconnectFromHost();
                    return;
                }
                // The client starts its own traffic on seeing the 200, so that goes out only once
                // there is an upstream to copy to.
                connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    pipe(client, upstream);
                });
                upstream->connectToHost(QHostAddress::LocalHost, port);
                return;
            }
            // A forwarded request names its whole address; the server gets only the path.
            const QUrl target(QString::fromLatin1(parts[1]));
            const QByteArray rest = buffer->mid(lineEnd);
            const QByteArray forwarded =
                parts[0] + ' ' + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                ' ' + parts[2] + rest;
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, forwarded] {
                // Meant for failed connects only: an upstream closing after its answer also raises
                // an error, and a 502 would then be written behind that answer.
                QObject::disconnect(upstream, &QTcpSocket::errorOccurred, client, nullptr);
                upstream->write(forwarded);
                pipe(client, upstream);
            });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client] {
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
            });
            upstream->connectToHost(QHostAddress::LocalHost, quint16(target.port(80)));
        });
    }
}

} // namespace zelto::test
