// Reads a panel's list answer from a file and counts its objects with simdjson On-Demand:
// the practical ceiling for reading the same bytes. Prints one RESULT line.
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: simdjson_count FILE\n");
        return 2;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long base = usage.ru_maxrss;
    const auto start = std::chrono::steady_clock::now();
    simdjson::padded_string json;
    if (simdjson::padded_string::load(argv[1]).get(json)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (parser.iterate(json).get(doc))
        return 1;
    long long count = 0;
    simdjson::ondemand::array array;
    if (doc.get_array().get(array))
        return 1;
    for (auto element : array) {
        simdjson::ondemand::object object;
        if (!element.get_object().get(object))
            ++count;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT simdjson-ondemand items=%lld ms=%.1f peak_kib=%ld base_kib=%ld\n", count,
                ms, usage.ru_maxrss, base);
    return 0;
}
