#pragma once

// What the fuzz targets share: turning the fuzzer's bytes into a text and the points where it
// is cut into pieces, handing pieces over in blocks of their exact size, and stopping with both
// sides printed when two readings that must agree do not.

#include "models/record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zelto::fuzz {

inline QByteArrayView bytes(const uint8_t *data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A text and the piece lengths it is fed in. The last byte of the input gives how many bytes
// before it (0 to 7) are the plan, so that a seed file keeps nearly all of its text.
struct Cut {
    QByteArrayView text;
    QByteArrayView plan;
};

inline Cut cut(QByteArrayView input) {
    if (input.isEmpty())
        return {};
    const qsizetype planLength =
        qMin<qsizetype>(static_cast<unsigned char>(input.back()) % 8, input.size() - 1);
    const qsizetype textLength = input.size() - 1 - planLength;
    return {input.first(textLength), input.sliced(textLength, planLength)};
}

// A piece length from one byte of the plan: short pieces that end inside characters and tokens,
// and long ones that hold several lines or objects. No plan means one byte at a time.
inline qsizetype pieceLength(QByteArrayView plan, qsizetype index) {
    if (plan.isEmpty())
        return 1;
    const auto b = static_cast<unsigned char>(plan[index % plan.size()]);
    return b < 0x80 ? 1 + (b & 0x3f) : 1 + (b & 0x7f) * 61;
}

// Copies `text` to a heap block of exactly its size, so that ASan sees a read past its end.
class ExactCopy {
public:
    explicit ExactCopy(QByteArrayView text)
        : m_size(text.size()), m_data(std::make_unique<char[]>(static_cast<size_t>(m_size))) {
        if (m_size > 0)
            std::memcpy(m_data.get(), text.data(), static_cast<size_t>(m_size));
    }
    QByteArrayView view() const { return QByteArrayView(m_data.get(), m_size); }
    char *data() { return m_data.get(); }

private:
    qsizetype m_size;
    std::unique_ptr<char[]> m_data;
};

// Feeds `text` piece by piece, each in a block of its own that is freed right after, as a
// network buffer is reused; stops when `feed` returns false.
template <typename Feed> void feedInPieces(QByteArrayView text, QByteArrayView plan, Feed feed) {
    qsizetype at = 0;
    for (qsizetype i = 0; at < text.size(); ++i) {
        const qsizetype length = qMin(pieceLength(plan, i), text.size() - at);
        const ExactCopy piece(text.sliced(at, length));
        at += length;
        if (!feed(piece.view()))
            return;
    }
}

[[noreturn]] inline void mismatch(const char *what, const QByteArray &a, const QByteArray &b) {
    std::fprintf(stderr, "\n%s\n--- first:\n%s\n--- second:\n%s\n", what, a.constData(),
                 b.constData());
    std::abort();
}

// The records of a list as JSON lines, for showing where two lists differ.
template <typename List> QByteArray lines(const List &list) {
    QByteArray out;
    for (const auto &record : list) {
        out += record.toJson();
        out += '\n';
    }
    return out;
}

template <typename List> void expectSameList(const char *what, const List &a, const List &b) {
    if (!(a == b))
        mismatch(what, lines(a), lines(b));
}

// Qt's reader keeps an escaped surrogate without its pair as it is; records, which hold UTF-8,
// hold U+FFFD in its place. This makes Qt's reading comparable.
inline QString withoutLoneSurrogates(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else {
            out += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return out;
}

// A JSON value in the form its two readings are compared in: strings without lone surrogates,
// and every number a double, since Qt keeps a whole number as an integer and its comparison of
// objects and arrays tells that apart from the same number as a double. Sets `merged` when two
// names of an object became one, which makes the reading not comparable: records keep the
// later member, Qt's object the one whose name sorts later.
inline QJsonValue comparable(const QJsonValue &value, bool &merged) {
    if (value.isString())
        return withoutLoneSurrogates(value.toString());
    if (value.isDouble())
        return QJsonValue(value.toDouble());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(comparable(element, merged));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString name = withoutLoneSurrogates(it.key());
            merged = merged || out.contains(name);
            out.insert(name, comparable(it.value(), merged));
        }
        return out;
    }
    return value;
}

inline QJsonValue comparable(const QJsonValue &value) {
    bool merged = false;
    return comparable(value, merged);
}

} // namespace zelto::fuzz
