// Reading JSON into records through simdjson's On-Demand parser: it finds the structure and
// checks the UTF-8, the records keep each string's text, each number's literal as sent and
// the members' order.

#include "models/byte_scan.h"
#include "models/record.h"

#include <simdjson.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zelto {

namespace {

namespace od = simdjson::ondemand;

const QByteArray kEllipsis("\xe2\x80\xa6");
constexpr qsizetype kPlotLimit = 300;
// Values nested deeper than this inside a member are refused, which also bounds the
// reader's own recursion.
constexpr int kDeepest = 512;
// A key id for a name the record keeps itself; -1 is a member the slim reading drops.
constexpr int kNamed = -2;

inline bool isWs(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A scalar's token as the parser gives it runs up to the next token: without the white space.
std::string_view trimmed(std::string_view token) {
    while (!token.empty() && isWs(token.back()))
        token.remove_suffix(1);
    return token;
}

QByteArrayView view(std::string_view s) {
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size()));
}

// The parser leaves a number's literal unchecked until it is converted, which the records
// never do: they keep the literal, so its form is checked here.
bool isNumber(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < n && s[i] == '-')
        ++i;
    if (i < n && s[i] == '0')
        ++i;
    else if (!(i < n && s[i] >= '1' && s[i] <= '9') || !digits())
        return false;
    if (i < n && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

bool hex4(std::string_view s, size_t at, char32_t &cp) {
    if (s.size() - at < 4)
        return false;
    cp = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        const int h = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (h < 0)
            return false;
        cp = (cp << 4) | static_cast<char32_t>(h);
    }
    return true;
}

// The parser refuses an escaped surrogate without its other half, which panels do send and
// Qt reads as U+FFFD: such a string's escapes are decoded here the same way. False for an
// escape JSON does not have.
bool decodeWithLoneSurrogates(std::string_view raw, std::string &out) {
    out.clear();
    for (size_t i = 0; i < raw.size();) {
        const size_t backslash = raw.find('\\', i);
        out.append(raw.substr(i, backslash == raw.npos ? raw.npos : backslash - i));
        if (backslash == raw.npos)
            return true;
        i = backslash + 1;
        if (i >= raw.size())
            return false;
        const char e = raw[i++];
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        if (const size_t k = kFrom.find(e); k != kFrom.npos) {
            out += kTo[k];
            continue;
        }
        char32_t cp = 0;
        if (e != 'u' || !hex4(raw, i, cp))
            return false;
        i += 4;
        char32_t low = 0;
        if (cp >= 0xd800 && cp < 0xdc00 && raw.substr(i, 2) == "\\u" && hex4(raw, i + 2, low) &&
            low >= 0xdc00 && low < 0xe000) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
            i += 6;
        } else if (cp >= 0xd800 && cp < 0xe000) {
            cp = 0xfffd;
        }
        appendUtf8(out, cp);
    }
    return true;
}

// Thread-local storage of this library is reached directly rather than through a lookup call
// per access; the library is linked, never loaded at run time.
#if defined(__GNUC__)
#define ZELTO_FAST_TLS [[gnu::tls_model("initial-exec")]]
#else
#define ZELTO_FAST_TLS
#endif

// The objects of one list mostly have the same members in the same order, so each member's
// name is first compared with the name the previous object had in that place, and only a
// different one is looked up.
struct KeyGuesses {
    static constexpr int kPlaces = 48;
    // Names up to this long, with their closing quote, are compared sixteen bytes at once.
    static constexpr size_t kShort = 15;
    struct Place {
        // The name as sent, without escapes, followed by its closing quote; zeros after.
        alignas(16) char quoted[kShort + 1] = {};
        std::string raw; // the same name, for a longer one
        size_t length = 0;
        int id = -1;
        bool set = false;
    };
    std::array<Place, kPlaces> places;
};

// Whether the name that starts at `key` (after its opening quote) is the short one in
// `place`: the same bytes, then the closing quote, which no backslash in them could have
// escaped. The parser's buffer has padding past the text, so reading sixteen bytes from `key`
// stays in it. Longer names are compared once their end is known.
inline bool sameShortName(const KeyGuesses::Place &place, const char *key) {
#ifdef ZELTO_HAVE_SSE2
    if (!place.set || place.length > KeyGuesses::kShort)
        return false;
    const __m128i sent = _mm_loadu_si128(reinterpret_cast<const __m128i *>(key));
    const __m128i known = _mm_load_si128(reinterpret_cast<const __m128i *>(place.quoted));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sent, known)));
    const unsigned wanted = (2u << place.length) - 1;
    return (equal & wanted) == wanted;
#else
    (void)place;
    (void)key;
    return false;
#endif
}

void remember(KeyGuesses::Place &place, std::string_view raw, int id) {
    place.raw.assign(raw);
    place.length = raw.size();
    std::memset(place.quoted, 0, sizeof place.quoted);
    if (raw.size() <= KeyGuesses::kShort) {
        std::memcpy(place.quoted, raw.data(), raw.size());
        place.quoted[raw.size()] = '"';
    }
    place.id = id;
    place.set = true;
}

// What every read on a thread reuses, so that reading a long list allocates little more than
// the records themselves.
struct ReadState {
    KeyGuesses whole;
    KeyGuesses slim;
    od::parser parser;
    // The text being read, with the padding the parser reads past its end.
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    std::string text;
    std::string key;
    QByteArray nested;
    // Where each line of a batch of record lines stands in `buffer`.
    struct Line {
        size_t from; // its first byte after the letter
        size_t end;  // the comma or bracket put after it
        qsizetype length;
        char letter;
    };
    std::vector<Line> lines;
    RecordBuilder builder{RecordBuilder::Packing::On};
};

ReadState &readState() {
    ZELTO_FAST_TLS thread_local ReadState state;
    return state;
}

// Lets go of what one unusually long text made a thread's buffers grow to, when a read ends:
// they live as long as the thread.
struct KeepSmall {
    ReadState &state;
    ~KeepSmall() {
        constexpr size_t kKeep = 1 << 20;
        if (state.capacity > kKeep) {
            state.buffer.reset();
            state.capacity = 0;
        }
        if (state.parser.capacity() > kKeep)
            state.parser = od::parser();
        if (state.text.capacity() > kKeep)
            std::string().swap(state.text);
        if (state.key.capacity() > kKeep)
            std::string().swap(state.key);
        if (state.nested.capacity() > qsizetype(kKeep))
            state.nested = QByteArray();
    }
};

// Puts `json` inside an array's brackets, with `close` before the closing one, in the padded
// buffer, and starts the parse there.
// Room for `length` bytes of text and the padding after them; what the buffer held is lost
// when it grows.
char *reserveText(ReadState &st, size_t length) {
    const size_t need = length + simdjson::SIMDJSON_PADDING;
    if (st.capacity < need) {
        st.capacity = std::max(need, st.capacity + st.capacity / 2);
        st.buffer = std::make_unique_for_overwrite<char[]>(st.capacity);
    }
    return st.buffer.get();
}

simdjson::error_code start(ReadState &st, QByteArrayView json, std::string_view close,
                           od::document &doc) {
    const size_t length = 1 + static_cast<size_t>(json.size()) + close.size() + 1;
    char *p = reserveText(st, length);
    p[0] = '[';
    if (!json.isEmpty())
        std::memcpy(p + 1, json.data(), static_cast<size_t>(json.size()));
    if (!close.empty())
        std::memcpy(p + 1 + json.size(), close.data(), close.size());
    p[length - 1] = ']';
    std::memset(p + length, 0, simdjson::SIMDJSON_PADDING);
    return st.parser.iterate(p, length, st.capacity).get(doc);
}

// Most strings are short: scanned inline rather than by a call.
inline bool hasBackslash(std::string_view s) {
    return scan::firstOf<'\\'>(s.data(), s.data() + s.size()) != s.data() + s.size();
}

// The text of a string value with token `token`: a view of the input when it has no escapes.
bool stringText(od::value &value, std::string_view token, std::string &scratch,
                QByteArrayView &text) {
    token = trimmed(token);
    if (token.size() < 2 || token.back() != '"')
        return false;
    const std::string_view raw = token.substr(1, token.size() - 2);
    if (!hasBackslash(raw)) {
        text = view(raw);
        return true;
    }
    std::string_view decoded;
    if (value.get_string().get(decoded) == simdjson::SUCCESS) {
        text = view(decoded);
        return true;
    }
    if (!decodeWithLoneSurrogates(raw, scratch))
        return false;
    text = view(scratch);
    return true;
}

// A member's name as sent, between its quotes: the parser gives where it starts, the colon
// before the value where it ends.
bool rawKey(const char *start, std::string_view valueToken, std::string_view &raw) {
    const char *q = valueToken.data() - 1;
    while (q > start && isWs(*q))
        --q;
    if (q <= start || *q != ':')
        return false;
    --q;
    while (q >= start && isWs(*q))
        --q;
    if (q < start || *q != '"')
        return false;
    raw = std::string_view(start, static_cast<size_t>(q - start));
    return true;
}

// The member's name decoded: a view of the input when it has no escapes.
bool keyText(od::field &field, std::string_view raw, std::string &scratch, QByteArrayView &name) {
    if (!hasBackslash(raw)) {
        name = view(raw);
        return true;
    }
    std::string_view decoded;
    if (field.unescaped_key().get(decoded) == simdjson::SUCCESS)
        scratch.assign(decoded);
    else if (!decodeWithLoneSurrogates(raw, scratch))
        return false;
    name = view(scratch);
    return true;
}

// Whether a scalar's token is followed by what may follow a value inside a container that
// `close` ends. The parser passes over a scalar nobody read without looking at what follows
// it, and would take a string followed by a colon for a member's name.
bool endsWell(std::string_view token, char close) {
    const char after = token.data()[token.size()];
    return after == ',' || after == close;
}

// Checks `value`, which sits in a container that `close` ends, with everything inside it;
// with `out`, also appends its compact text, in which strings keep their escapes as sent.
bool compactValue(od::value value, QByteArray *out, ValueType &type, int depth, char close,
                  ReadState &st) {
    if (depth > kDeepest)
        return false;
    od::json_type kind;
    if (value.type().get(kind))
        return false;
    const std::string_view token = value.raw_json_token();
    switch (kind) {
    case od::json_type::object: {
        type = ValueType::Json;
        od::object object;
        if (value.get_object().get(object))
            return false;
        if (out)
            out->append('{');
        bool first = true;
        // Not the thread's key buffer: the member this value belongs to may have its name there.
        std::string keyScratch;
        for (auto member : object) {
            od::field field;
            if (std::move(member).get(field))
                return false;
            od::value inner = field.value();
            std::string_view raw;
            QByteArrayView name;
            if (!rawKey(reinterpret_cast<const char *>(field.key().raw()), inner.raw_json_token(),
                        raw) ||
                !keyText(field, raw, keyScratch, name))
                return false;
            if (out) {
                if (!first)
                    out->append(',');
                out->append('"').append(view(raw)).append("\":");
            }
            first = false;
            ValueType innerType;
            if (!compactValue(inner, out, innerType, depth + 1, '}', st))
                return false;
        }
        if (out)
            out->append('}');
        return true;
    }
    case od::json_type::array: {
        type = ValueType::Json;
        od::array array;
        if (value.get_array().get(array))
            return false;
        if (out)
            out->append('[');
        bool first = true;
        for (auto element : array) {
            od::value inner;
            if (std::move(element).get(inner))
                return false;
            if (out && !first)
                out->append(',');
            first = false;
            ValueType innerType;
            if (!compactValue(inner, out, innerType, depth + 1, ']', st))
                return false;
        }
        if (out)
            out->append(']');
        return true;
    }
    case od::json_type::string: {
        type = ValueType::String;
        QByteArrayView text;
        if (!stringText(value, token, st.text, text))
            return false;
        break;
    }
    case od::json_type::number:
        type = ValueType::Number;
        if (!isNumber(trimmed(token)))
            return false;
        break;
    case od::json_type::boolean:
        type = trimmed(token) == "true" ? ValueType::True : ValueType::False;
        if (type == ValueType::False && trimmed(token) != "false")
            return false;
        break;
    case od::json_type::null:
        type = ValueType::Null;
        if (trimmed(token) != "null")
            return false;
        break;
    }
    if (!endsWell(token, close))
        return false;
    if (out)
        out->append(view(trimmed(token)));
    return true;
}

// Cuts after the 300th character, never inside one, and marks the cut.
void addPlot(RecordBuilder &builder, QByteArrayView text) {
    qsizetype chars = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            if (chars == kPlotLimit)
                break;
            ++chars;
        }
    }
    if (i >= text.size()) {
        builder.add(key::plot, ValueType::String, text);
        return;
    }
    QByteArray cut(text.data(), i);
    cut.append(kEllipsis);
    builder.add(key::plot, ValueType::String, cut);
}

// Adds the members of `object` to `builder` as `mode` says.
bool readMembers(od::object &object, RecordBuilder &builder, ParseMode mode, ReadState &st) {
    KeyGuesses &guesses = mode == ParseMode::Whole ? st.whole : st.slim;
    int place = 0;
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field))
            return false;
        const char *key = reinterpret_cast<const char *>(field.key().raw());
        od::value value = field.value();
        const std::string_view token = value.raw_json_token();
        KeyGuesses::Place *guess = place < KeyGuesses::kPlaces ? &guesses.places[place] : nullptr;
        ++place;
        std::string_view raw;
        QByteArrayView name;
        int keyId = -1;
        if (guess && sameShortName(*guess, key)) [[likely]] {
            raw = std::string_view(key, guess->length);
            name = view(raw);
            keyId = guess->id;
        } else {
            if (!rawKey(key, token, raw) || !keyText(field, raw, st.key, name))
                return false;
            const bool plain = name.data() == raw.data();
            if (guess && guess->set && plain && std::string_view(guess->raw) == raw) {
                keyId = guess->id;
            } else {
                if (mode == ParseMode::Slim) {
                    const auto known = Keys::known(name);
                    if (known && *known < key::slimCount)
                        keyId = *known;
                } else {
                    const auto interned = Keys::id(name);
                    keyId = interned ? int(*interned) : kNamed;
                }
                // Only names without escapes, and short ones, which need no id of their own.
                if (guess && plain && name.size() <= Keys::kLongestName)
                    remember(*guess, raw, keyId);
            }
        }
        const bool keep = keyId != -1;
        const auto id = static_cast<quint16>(keyId);
        auto put = [&](ValueType type, QByteArrayView bytes) {
            if (keyId == kNamed) [[unlikely]]
                builder.addNamed(name, type, bytes);
            else
                builder.add(id, type, bytes);
        };
        od::json_type kind;
        if (value.type().get(kind))
            return false;
        if (kind != od::json_type::object && kind != od::json_type::array && !endsWell(token, '}'))
            return false;
        switch (kind) {
        case od::json_type::string: {
            QByteArrayView text;
            if (!stringText(value, token, st.text, text))
                return false;
            if (keep && mode == ParseMode::Slim && id == key::plot && text.size() > kPlotLimit)
                addPlot(builder, text);
            else if (keep)
                put(ValueType::String, text);
            break;
        }
        case od::json_type::object:
        case od::json_type::array: {
            ValueType type;
            const bool whole = keep && mode == ParseMode::Whole;
            st.nested.clear();
            if (!compactValue(value, whole ? &st.nested : nullptr, type, 0, '}', st))
                return false;
            if (whole)
                put(ValueType::Json, st.nested);
            else if (keep)
                // A later member of the same name replaces an earlier one, also when the later
                // value is one the slim reading drops.
                builder.remove(id);
            break;
        }
        case od::json_type::boolean: {
            const std::string_view literal = trimmed(token);
            const bool truth = literal == "true";
            if (!truth && literal != "false")
                return false;
            if (keep && mode == ParseMode::Slim)
                put(ValueType::String, truth ? "1" : "0");
            else if (keep)
                put(truth ? ValueType::True : ValueType::False, {});
            break;
        }
        case od::json_type::null:
            if (trimmed(token) != "null")
                return false;
            if (keep && mode == ParseMode::Whole)
                put(ValueType::Null, {});
            else if (keep)
                builder.remove(id);
            break;
        case od::json_type::number: {
            const std::string_view literal = trimmed(token);
            if (!isNumber(literal))
                return false;
            if (keep)
                put(ValueType::Number, view(literal));
            break;
        }
        }
    }
    return true;
}

// Reads `json` as the one element of the array put around it, so that every value, objects
// included, takes the same path; `read` is handed the element.
template <typename Read> bool readSingle(QByteArrayView json, ReadState &st, Read read) {
    od::document doc;
    od::array array;
    if (start(st, json, {}, doc) || doc.get_array().get(array))
        return false;
    bool seen = false;
    for (auto element : array) {
        od::value value;
        if (seen || std::move(element).get(value) || !read(value))
            return false;
        seen = true;
    }
    // Nothing may follow the array's closing bracket, which was ours.
    const char *rest = nullptr;
    return seen && doc.current_location().get(rest) != simdjson::SUCCESS;
}

} // namespace

std::optional<Record> parseJsonObject(QByteArrayView json, ParseMode mode) {
    ReadState &st = readState();
    const KeepSmall keepSmall{st};
    RecordBuilder &builder = st.builder;
    builder.clear();
    const bool ok = readSingle(json, st, [&](od::value &value) {
        od::object object;
        return value.get_object().get(object) == simdjson::SUCCESS &&
               readMembers(object, builder, mode, st);
    });
    if (!ok) {
        builder.clear();
        return std::nullopt;
    }
    return builder.take();
}

qsizetype parseJsonObjects(QByteArrayView json, ParseMode mode,
                           const std::function<bool(Record &&, qsizetype)> &take) {
    ReadState &st = readState();
    const KeepSmall keepSmall{st};
    // The text usually ends inside its last object, and may end inside a string: closing the
    // string lets the parser take the rest, and the cut object then fails on its own.
    od::document doc;
    simdjson::error_code error = simdjson::UNCLOSED_STRING;
    for (std::string_view close : {"", "\"", "\"\""}) {
        error = start(st, json, close, doc);
        if (error != simdjson::UNCLOSED_STRING)
            break;
    }
    od::array array;
    if (error || doc.get_array().get(array))
        return 0;
    const char *base = st.buffer.get() + 1;
    RecordBuilder &builder = st.builder;
    qsizetype consumed = 0;
    for (auto element : array) {
        od::value value;
        od::object object;
        if (std::move(element).get(value))
            break;
        const char *first = value.raw_json_token().data();
        builder.clear();
        if (value.get_object().get(object) || !readMembers(object, builder, mode, st))
            break;
        // The object ends at its closing brace, before the next token.
        const char *next = nullptr;
        if (doc.current_location().get(next))
            break;
        const char *end = next;
        while (end > first && isWs(end[-1]))
            --end;
        if (end[-1] != '}' || end - base > json.size())
            break;
        consumed = end - base;
        if (!take(builder.take(), end - first))
            break;
    }
    builder.clear();
    return consumed;
}

std::optional<Record> parseJsonLine(QByteArrayView text, qsizetype &consumed) {
    const auto *nl = static_cast<const char *>(std::memchr(text.data(), '\n', text.size()));
    const qsizetype length = nl ? nl - text.data() : text.size();
    auto record = parseJsonObject(text.first(length), ParseMode::Whole);
    if (record)
        consumed = length + (nl ? 1 : 0);
    return record;
}

qsizetype parseJsonLines(QByteArrayView text, QByteArrayView letters,
                         const std::function<bool(char, Record &&, qsizetype)> &take) {
    // Many short lines are read in one pass of the parser, as the elements of an array made of
    // them, rather than one pass each: the parser's set-up and its checks of the text are then
    // paid once per batch.
    constexpr size_t kBatch = 256 * 1024;
    ReadState &st = readState();
    const KeepSmall keepSmall{st};
    RecordBuilder &builder = st.builder;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    while (p < end && letters.contains(*p)) {
        // The batch: each line's text after its letter, followed by a comma, the last one by
        // the closing bracket.
        st.lines.clear();
        size_t size = 1;
        const char *q = p;
        while (q < end && letters.contains(*q) && (st.lines.empty() || size < kBatch)) {
            const auto *nl = static_cast<const char *>(std::memchr(q, '\n', size_t(end - q)));
            const char *lineEnd = nl ? nl : end;
            const qsizetype length = lineEnd - q - 1;
            st.lines.push_back({size, size + size_t(length), length, *q});
            size += size_t(length) + 1;
            q = nl ? nl + 1 : end;
        }
        char *buffer = reserveText(st, size);
        buffer[0] = '[';
        for (const ReadState::Line &line : st.lines) {
            std::memcpy(buffer + line.from, p + 1, size_t(line.length));
            buffer[line.end] = ',';
            p += line.length + 1 + (p + line.length + 1 < end ? 1 : 0);
        }
        buffer[size - 1] = ']';
        std::memset(buffer + size, 0, simdjson::SIMDJSON_PADDING);
        od::document doc;
        od::array array;
        if (st.parser.iterate(buffer, size, st.capacity).get(doc) || doc.get_array().get(array))
            return -1;
        // Each element must lie within its own line: starting after the line's letter and
        // followed by the comma put after the line.
        size_t at = 0;
        bool whole = true;
        for (auto element : array) {
            od::value value;
            od::object object;
            if (at >= st.lines.size() || std::move(element).get(value))
                return -1;
            const ReadState::Line &line = st.lines[at++];
            builder.clear();
            if (value.raw_json_token().data() < buffer + line.from ||
                value.get_object().get(object) ||
                !readMembers(object, builder, ParseMode::Whole, st)) {
                whole = false;
                break;
            }
            const char *next = nullptr;
            if (doc.current_location().get(next) || next != buffer + line.end ||
                !take(line.letter, builder.take(), line.length)) {
                whole = false;
                break;
            }
        }
        builder.clear();
        if (!whole || at != st.lines.size())
            return -1;
    }
    return p - begin;
}

std::optional<std::pair<ValueType, QByteArray>> parseJsonValue(QByteArrayView json) {
    ReadState &st = readState();
    const KeepSmall keepSmall{st};
    QByteArray out;
    ValueType type = ValueType::Null;
    if (!readSingle(json, st,
                    [&](od::value &value) { return compactValue(value, &out, type, 0, ']', st); }))
        return std::nullopt;
    return std::pair{type, out};
}

QList<std::pair<ValueType, QByteArray>> jsonArrayElements(QByteArrayView compactArray) {
    ReadState &st = readState();
    const KeepSmall keepSmall{st};
    QList<std::pair<ValueType, QByteArray>> out;
    readSingle(compactArray, st, [&](od::value &value) {
        od::array array;
        if (value.get_array().get(array))
            return false;
        for (auto element : array) {
            od::value inner;
            QByteArray text;
            ValueType type = ValueType::Null;
            if (std::move(element).get(inner) || !compactValue(inner, &text, type, 0, ']', st))
                return false;
            out.append({type, text});
        }
        return true;
    });
    return out;
}

bool isValidUtf8(QByteArrayView bytes) {
    return simdjson::validate_utf8(bytes.data(), static_cast<size_t>(bytes.size()));
}

namespace {

// The length of the character that `lead` begins, by its form alone.
int utf8Length(unsigned char lead) {
    return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
}

// Whether the start of a character, cut off by the end of a piece, can still become a
// well-formed one: some completion of it validates.
bool canBegin(QByteArrayView partial) {
    const int length = utf8Length(static_cast<unsigned char>(partial[0]));
    for (const char second : {'\x80', '\x90', '\xa0'}) {
        char whole[4];
        std::memcpy(whole, partial.data(), static_cast<size_t>(partial.size()));
        for (qsizetype i = partial.size(); i < length; ++i)
            whole[i] = i == 1 ? second : '\x80';
        if (simdjson::validate_utf8(whole, static_cast<size_t>(length)))
            return true;
    }
    return false;
}

// Where the character that a piece ends inside starts, or the piece's size when it ends
// cleanly.
qsizetype completeLength(QByteArrayView piece) {
    const qsizetype n = piece.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, n); ++back) {
        const auto c = static_cast<unsigned char>(piece[n - back]);
        if (c < 0x80)
            return n;
        if (c >= 0xc0)
            return utf8Length(c) > back ? n - back : n;
    }
    return n;
}

} // namespace

bool Utf8Validator::feed(QByteArrayView piece) {
    qsizetype offset = 0;
    if (m_tailLength > 0) {
        // The tail holds the start of one character, whose first byte says how long it is.
        const int need = utf8Length(static_cast<unsigned char>(m_tail[0]));
        while (m_tailLength < need && offset < piece.size())
            m_tail[m_tailLength++] = piece[offset++];
        if (m_tailLength < need) {
            // Still cut off, but it must be able to begin the character: a fault is told in
            // the piece that brings it, however the text is split.
            return canBegin(QByteArrayView(m_tail, m_tailLength));
        }
        if (!isValidUtf8(QByteArrayView(m_tail, need)))
            return false;
        m_tailLength = 0;
    }
    const QByteArrayView rest = piece.sliced(offset);
    const qsizetype complete = completeLength(rest);
    if (!isValidUtf8(rest.first(complete)))
        return false;
    const QByteArrayView tail = rest.sliced(complete);
    if (!tail.isEmpty() && !canBegin(tail))
        return false;
    m_tailLength = static_cast<int>(tail.size());
    std::memcpy(m_tail, tail.data(), static_cast<size_t>(tail.size()));
    return true;
}

} // namespace zelto
