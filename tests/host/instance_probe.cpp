// Starts like the player does and says which role it got: "primary" (then keeps running and
// says "raised" for every request to come to the front), "forwarded" or "failed".

#include "single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    zelto::host::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&instance, &zelto::host::SingleInstance::activationRequested, [] {
        std::puts("raised");
        std::fflush(stdout);
    });
    switch (instance.start()) {
    case zelto::host::SingleInstance::Role::Forwarded:
        std::puts("forwarded");
        return 0;
    case zelto::host::SingleInstance::Role::Failed:
        std::puts("failed");
        return 1;
    case zelto::host::SingleInstance::Role::Primary:
        std::puts("primary");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    return 1;
}
