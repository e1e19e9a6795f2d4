#pragma once

// What the kernel says about this process: the benchmarks' memory and processor figures.

#include <QByteArray>
#include <QFile>

#include <ctime>

namespace zelto::bench {

// A field of /proc/self/status as a number (KiB for memory, a count for threads); -1 when the
// field is not there.
inline qint64 statusField(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resets the kernel's high-water mark of resident memory, so the next peak is the next load's.
inline void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Processor time of the whole process in seconds: on a shared machine it is what the work
// itself costs.
inline double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace zelto::bench
