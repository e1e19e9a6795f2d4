#include "services/write_problems.h"

#include "core/i18n.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace zelto {

namespace {

// Below this, a failed write is put down to the disk being full.
constexpr qint64 kNearlyFull = 64 * 1024;

} // namespace

WriteFailure writeFailureOf(const QFileDevice &file, const QString &path) {
    // Qt reports a write refused for lack of space as a resource error.
    if (file.error() == QFileDevice::ResourceError)
        return WriteFailure::diskFull;
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < kNearlyFull)
        return WriteFailure::diskFull;
    return WriteFailure::notWritable;
}

QString writeFailureText(WriteFailure failure) {
    if (failure == WriteFailure::diskFull)
        return tr(QStringLiteral("Your changes could not be saved: the disk is full"));
    return tr(QStringLiteral(
        "Your changes could not be saved: check that the data folder can be written"));
}

std::chrono::milliseconds writeRetryDelay(int failures) {
    constexpr std::chrono::milliseconds first(1000);
    constexpr std::chrono::milliseconds most(120'000);
    const int doublings = qBound(0, failures - 1, 7);
    return std::min(first * (1 << doublings), most);
}

WriteProblems &WriteProblems::instance() {
    // Never destroyed: writers closed during the program's last moments still report here.
    static auto *problems = new WriteProblems;
    return *problems;
}

void WriteProblems::failed(const void *writer, WriteFailure failure) {
    if (m_failing.contains(writer))
        return;
    const bool first = m_failing.isEmpty();
    m_failing.insert(writer);
    if (first)
        Q_EMIT message(writeFailureText(failure));
}

void WriteProblems::recovered(const void *writer) {
    m_failing.remove(writer);
}

} // namespace zelto
