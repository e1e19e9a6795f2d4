#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <zlib.h>

#include <cstring>
#include <functional>

namespace zelto {

// Inflates a gzip, zlib or raw deflate body as it arrives, and knows whether it ended where
// the compressed stream says it ends.
class Inflater {
public:
    enum class Kind { Gzip, Deflate };
    explicit Inflater(Kind kind) : m_kind(kind) {}
    ~Inflater() {
        if (m_open)
            inflateEnd(&m_z);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // False when the data is not what its encoding says, or `out` asked to stop.
    bool feed(QByteArrayView in, const std::function<bool(QByteArrayView)> &out) {
        if (in.isEmpty())
            return true;
        QByteArray joined;
        if (!m_open) {
            // Raw deflate is told from zlib data by the first two bytes, which may come in
            // pieces of their own.
            if (m_kind == Kind::Deflate && m_held.size() + in.size() < 2) {
                m_held.append(in);
                return true;
            }
            if (!m_held.isEmpty()) {
                joined = m_held;
                joined.append(in);
                m_held.clear();
                in = joined;
            }
            if (!open(static_cast<unsigned char>(in[0]), in.size() > 1 ? in[1] : 0))
                return false;
        }
        if (m_out.isEmpty())
            m_out.resize(kOutSize);
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        m_z.avail_in = static_cast<uInt>(in.size());
        while (m_z.avail_in > 0) {
            if (m_ended) {
                // Another gzip member follows the last one.
                if (inflateReset(&m_z) != Z_OK)
                    return false;
                m_ended = false;
            }
            m_z.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_z.avail_out = static_cast<uInt>(m_out.size());
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            // What was decoded before a fault is handed on first, so that the outcome does not
            // depend on how the data was split into pieces.
            const qsizetype produced = m_out.size() - m_z.avail_out;
            if (produced > 0 && !out(QByteArrayView(m_out.constData(), produced)))
                return false;
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                m_damaged = true;
                return false;
            }
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc == Z_BUF_ERROR && produced == 0)
                break;
        }
        return true;
    }
    // True when the compressed stream was complete (or nothing was sent at all).
    bool complete() const { return m_held.isEmpty() && (!m_open || m_ended); }
    bool damaged() const { return m_damaged; }

private:
    bool open(unsigned char first, char second) {
        int bits = 15 + 32; // gzip or zlib, told apart by their header
        if (m_kind == Kind::Deflate) {
            // "deflate" is zlib data by the standard, but many servers send it raw.
            const bool zlibHeader = (first & 0x0F) == 8 &&
                                    ((first << 8) | static_cast<unsigned char>(second)) % 31 == 0;
            if (!zlibHeader)
                bits = -15;
        }
        std::memset(&m_z, 0, sizeof m_z);
        if (inflateInit2(&m_z, bits) != Z_OK)
            return false;
        m_open = true;
        return true;
    }

    // Decoded bytes handed on at a time.
    static constexpr qsizetype kOutSize = 256 * 1024;

    Kind m_kind;
    z_stream m_z{};
    bool m_open = false;
    bool m_ended = false;
    bool m_damaged = false;
    QByteArray m_held;
    QByteArray m_out;
};

} // namespace zelto
