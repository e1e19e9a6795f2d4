#pragma once

#include <QFileDevice>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

namespace zelto {

// Why the user's data could not reach the disk.
enum class WriteFailure { diskFull, notWritable };

// Why a write through `file` failed, read after its open, write or commit answered false;
// `path` names the folder whose free space decides a failure that gives no reason.
WriteFailure writeFailureOf(const QFileDevice &file, const QString &path);
// What the user is told, in the language of the interface.
QString writeFailureText(WriteFailure failure);
// How long a writer waits before it tries again after `failures` failures in a row: doubling
// from a second, at most two minutes, so that a full disk is not hammered.
std::chrono::milliseconds writeRetryDelay(int failures);

// Where everything that keeps the user's data (the preferences, the content caches) tells of
// writes that failed, so that the window can say so. One full disk is one message: a failure
// is announced only when no other writer is failing already, and a writer is announced once
// until it has written again.
class WriteProblems : public QObject {
    Q_OBJECT
public:
    static WriteProblems &instance();

    void failed(const void *writer, WriteFailure failure);
    void recovered(const void *writer);
    bool failing() const { return !m_failing.isEmpty(); }

Q_SIGNALS:
    void message(const QString &text);

private:
    QSet<const void *> m_failing;
};

} // namespace zelto
