// The library's cache file: whatever a file holds, reading it must not fault; every record of
// a file read as good must be what Qt's reader makes of its line, and the file must read the
// same after it is written again; a record line takes exactly its line.

#include "fuzz_support.h"
#include "services/library.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

using namespace zelto;

namespace {

QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}

// Reads the first line as a record line does, from a block of exactly the text's size: the
// bytes it takes must be that line with its line feed.
void checkLine(QByteArrayView text) {
    const fuzz::ExactCopy copy(text);
    const qsizetype newline = text.indexOf('\n');
    const qsizetype lineEnd = newline < 0 ? text.size() : newline + 1;
    qsizetype used = -1;
    if (parseJsonLine(copy.view(), used) && used != lineEnd)
        fuzz::mismatch("record line: bytes taken vs the line", QByteArray::number(used),
                       QByteArray::number(lineEnd));
}

// The records of the lines of `text` that start with `kind`, as Qt's reader reads them; none
// for a line Qt's reading cannot be compared with: a number past the range of a double, which
// JSON allows and Qt refuses, or names that became one.
QList<std::optional<QJsonObject>> qtRecords(QByteArrayView text, char kind) {
    QList<std::optional<QJsonObject>> out;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].startsWith(kind))
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i].sliced(1), &error);
        bool merged = false;
        const QJsonObject object = fuzz::comparable(doc.object(), merged).toObject();
        if (error.error == QJsonParseError::IllegalNumber || merged)
            out.append(std::nullopt);
        else
            out.append(object);
    }
    return out;
}

template <typename List>
void expectSameAsQt(const char *what, const List &records,
                    const QList<std::optional<QJsonObject>> &qt) {
    if (records.size() != qt.size())
        fuzz::mismatch(what, QByteArray::number(records.size()), QByteArray::number(qt.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (qt[i] && fuzz::comparable(records[i].toJsonObject()).toObject() != *qt[i])
            fuzz::mismatch(what, records[i].toJson(), QJsonDocument(*qt[i]).toJson());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView text = fuzz::bytes(data, size);
    checkLine(text);
    if (!text.isEmpty() && (text[0] == 'I' || text[0] == 'C'))
        checkLine(text.sliced(1));

    const QString path = folder().filePath(QStringLiteral("lib_fuzz_live.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), text.size()) != text.size())
            std::abort();
    }
    const CachedSection read = Library::readCacheFile(path);
    if (!read.ok)
        return 0;
    // Qt's reader drops a byte-order mark that starts a string, and at times text after it;
    // records keep it as the string's first character, so such files are not compared.
    if (!text.toByteArray().contains("\"\xef\xbb\xbf")) {
        expectSameAsQt("categories: ours vs Qt's", read.categories, qtRecords(text, 'C'));
        expectSameAsQt("items: ours vs Qt's", read.items, qtRecords(text, 'I'));
    }

    const QString again = folder().filePath(QStringLiteral("lib_fuzz_again.txt"));
    if (!Library::writeCacheFile(again, read.writtenMs, read.categories, read.items))
        std::abort();
    const CachedSection reread = Library::readCacheFile(again);
    if (!reread.ok || reread.writtenMs != read.writtenMs)
        fuzz::mismatch("cache file written and read again", QByteArray::number(read.writtenMs),
                       reread.ok ? QByteArray::number(reread.writtenMs) : "(not read)");
    fuzz::expectSameList("categories written and read again", read.categories, reread.categories);
    fuzz::expectSameList("items written and read again", read.items, reread.items);
    return 0;
}
