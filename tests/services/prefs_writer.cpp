// Writes preferences as fast as it can until it is killed; the kill test runs it.
#include "services/preferences.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    zelto::Preferences prefs(QString::fromLocal8Bit(argv[1]));
    prefs.load();
    const QString filler(4096, QLatin1Char('x'));
    for (quint64 i = 0;; ++i) {
        const QString key = QStringLiteral("k%1").arg(i % 64);
        const QString value = filler + QString::number(i);
        QCoro::waitFor(prefs.setString(key, value));
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}
