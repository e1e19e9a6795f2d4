#include "models/secret_mask.h"
#include "playback/engine.h"

#include <QTest>

using namespace zelto;

class SecretMaskTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masksAccountsInAnyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        const auto row = [](const char *name, const QString &text, const QString &masked) {
            QTest::newRow(name) << text << masked;
        };
        row("user and password", "Failed to open https://bob:pw@host:8080/a.ts.",
            "Failed to open https://***:***@host:8080/a.ts.");
        row("user only", "rtmp://tok3n@host/app", "rtmp://***@host/app");
        row("raw @ in the password", "http://u:p@ss@host/x?y=1", "http://***:***@host/x?y=1");
        row("@ after the path is no login", "http://host/a?m=x@y", "http://host/a?m=x@y");
        row("live path", "Opening failed: \"http://h/live/alice/s3cret/12.ts\"",
            "Opening failed: \"http://h/live/***/***/12.ts\"");
        row("movie path any case", "http://h/MOVIE/alice/s3cret/7.mkv",
            "http://h/MOVIE/***/***/7.mkv");
        row("series path", "http://h/series/a/b/9.mp4", "http://h/series/***/***/9.mp4");
        row("timeshift path", "http://h/timeshift/a/b/60/2024-01-01:10-00/5.m3u8",
            "http://h/timeshift/***/***/60/2024-01-01:10-00/5.m3u8");
        row("path without an account", "http://h/live/12.ts", "http://h/live/12.ts");
        row("query parameters",
            "GET http://h/get.php?username=alice&password=p%40ss&type=m3u_plus failed",
            "GET http://h/get.php?username=***&password=***&type=m3u_plus failed");
        row("pass and token", "http://h/x?pass=1&token=abc#frag",
            "http://h/x?pass=***&token=***#frag");
        row("parameter case", "http://h/x?PassWord=abc", "http://h/x?PassWord=***");
        row("names that only end alike", "bypass=1 mytoken=2 user=3", "bypass=1 mytoken=2 user=3");
        row("two addresses in one line", "a http://u:p@h/ b http://h/live/u/p/1.ts",
            "a http://***:***@h/ b http://h/live/***/***/1.ts");
        row("nothing to hide", "tcp: Connection refused", "tcp: Connection refused");
        row("empty", "", "");
    }

    void masksAccountsInAnyText() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(maskSecrets(text), masked);
    }

    void onlyNetworkAddressesArePlayable_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("playable");
        for (const char *url :
             {"http://h/a.ts", "HTTPS://h/a.m3u8", "rtmp://h/app", "rtmps://h/app", "rtsp://h/s",
              "rtp://@239.0.0.1:5004", "udp://@:1234", "srt://h:9000", "mms://h/s"})
            QTest::newRow(url) << QString::fromLatin1(url) << true;
        for (const char *url :
             {"file:///etc/passwd", "FILE:///etc/passwd", "pipe://cat", "plugin://x",
              "av://lavfi:sine", "lavfi://sine", "edl://a.mkv", "memory://text", "/etc/passwd",
              "relative.ts", "", " http://h/a.ts", "http:/h/a.ts", "://h", "data://x", "httpx://h",
              "fd://0", "smb://h/share/a.ts"})
            QTest::newRow(url) << QString::fromLatin1(url) << false;
    }

    void onlyNetworkAddressesArePlayable() {
        QFETCH(QString, url);
        QFETCH(bool, playable);
        QCOMPARE(isNetworkStreamUrl(url), playable);
    }
};

QTEST_APPLESS_MAIN(SecretMaskTest)
#include "secret_mask_test.moc"
