// Loads one playlist with the address space limited, as a machine short of memory would;
// prints how the load ended. Run by http_transport_test.
#include "services/m3u.h"
#include "support/load_result.h"

#include <QCoreApplication>

#include <cstdio>
#include <limits>

#include <sys/resource.h>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    const rlim_t limit = rlim_t(QByteArray(argv[2]).toLongLong());
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0)
        return 3;
    QCoreApplication app(argc, argv);
    // The entry bound would end this load long before memory runs out, which is not what is
    // being tried here.
    zelto::ReadLimits limits = zelto::ReadLimits::current();
    limits.entries = std::numeric_limits<qsizetype>::max();
    zelto::ReadLimits::set(limits);
    auto source = std::make_shared<zelto::M3USource>(QString::fromLocal8Bit(argv[1]));
    // The test that runs this gives up on it first; this bound only keeps a hang from
    // outliving that test.
    const auto result = zelto::test::outcome(source->_load(), std::chrono::minutes(10));
    if (const auto *message = std::get_if<QString>(&result))
        std::printf("failed: %s\n", qPrintable(*message));
    else
        std::printf("loaded: %lld\n", static_cast<long long>(std::get<0>(result)->size()));
    return 0;
}
