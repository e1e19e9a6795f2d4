#pragma once

#include "support/http_server.h"

namespace zelto::test {

// Serves one playlist over loopback HTTP the way real hosts do and the way broken ones fail.
class FakeM3UServer {
public:
    struct Options {
        int status = 200;
        int pieceSize = 0;        // 0 sends the body as one piece
        int pieceDelayMs = 0;     // between pieces
        int firstByteDelayMs = 0; // before anything is sent
        qint64 cutAfterBytes = -1;
        bool chunked = true;
    };

    FakeM3UServer();

    HttpServer &server() { return m_server; }
    QString link(const QString &path = QStringLiteral("/get.php")) const;
    void serve(QByteArray body, Options options);
    void serve(QByteArray body) { serve(std::move(body), Options{}); }
    int requestCount() const { return static_cast<int>(m_server.requests().size()); }

    // A provider-like playlist of `entries` entries: a fifth live channels, three fifths
    // movies and a fifth series episodes with "SxxEyy" names, with logos and groups.
    static QByteArray generate(int entries);

private:
    HttpServer m_server;
};

} // namespace zelto::test
