#pragma once

#include <bit>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define ZELTO_HAVE_SSE2 1
#endif

// Byte scans shared by the readers of playlists and panel lists and by the JSON writer. Each
// gives the first byte in [p, end) that matches, or `end` when none does; with SSE2 (always
// there on x86-64) sixteen bytes are tested at a time, elsewhere one by one.
namespace zelto::scan {

#ifdef ZELTO_HAVE_SSE2
// Bit i set when byte i of the sixteen at `p` is one of `Cs`.
template <char... Cs> inline unsigned matchMask(const char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first of the bytes `Cs`.
template <char... Cs> inline const char *firstOf(const char *p, const char *end) {
#ifdef ZELTO_HAVE_SSE2
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = matchMask<Cs...>(p))
            return p + std::countr_zero(mask);
    }
#endif
    for (; p < end; ++p) {
        if (((*p == Cs) || ...))
            return p;
    }
    return end;
}

// Whether a JSON string cannot hold `c` as it is: a double quote, a backslash or a control
// character.
inline bool needsEscape(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

#ifdef ZELTO_HAVE_SSE2
// Bit i set when byte i of the sixteen in `v` needs an escape in a JSON string.
inline unsigned escapeMask(__m128i v) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    // A byte is a control character when the unsigned minimum with 0x1f leaves it as is.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v);
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

} // namespace zelto::scan
