// One pixel as four floats (red, green, blue, alpha) for the skin's pixel
// loops: the resampler's sums and the blend of a layer of one colour. With
// SSE2 (every x86-64 build) a pixel is one register; otherwise plain floats.
// Both do the same IEEE single-precision operations in the same order, so
// they give the same bytes.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CORVATH_SKIN_SSE2 1
#include <emmintrin.h>
#endif

namespace corvath::skin {

inline uchar to8(float v) { return static_cast<uchar>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

#ifdef CORVATH_SKIN_SSE2

struct Pixel4 {
    __m128 v;

    static Pixel4 zero() { return {_mm_setzero_ps()}; }
    static Pixel4 splat(float f) { return {_mm_set1_ps(f)}; }
    static Pixel4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    // (a, a, a, 1): scales the colour by the alpha and leaves the alpha.
    static Pixel4 alpha_scale(float a) { return {_mm_set_ps(1.0f, a, a, a)}; }

    // Four bytes as they lie in memory.
    static Pixel4 bytes(const uchar* p) {
        std::int32_t word;
        std::memcpy(&word, p, 4);
        const __m128i z = _mm_setzero_si128();
        const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), z), z);
        return {_mm_cvtepi32_ps(b)};
    }
    // `n` pixels of four bytes as floats in memory order, the fourth byte
    // (alpha) read as 255; four pixels a step.
    static void opaque_row(const uchar* p, int n, float* out) {
        const __m128i z = _mm_setzero_si128();
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
        int x = 0;
        for (; x + 4 <= n; x += 4, p += 16, out += 16) {
            const __m128i px =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), alpha);
            const __m128i lo = _mm_unpacklo_epi8(px, z);
            const __m128i hi = _mm_unpackhi_epi8(px, z);
            _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)));
            _mm_storeu_ps(out + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)));
            _mm_storeu_ps(out + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)));
            _mm_storeu_ps(out + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z)));
        }
        for (; x < n; ++x, p += 4, out += 4) {
            const uchar px[4] = {p[0], p[1], p[2], 255};
            bytes(px).store(out);
        }
    }

    void store(float* p) const { _mm_storeu_ps(p, v); }
    float alpha() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }

    // The four lanes as bytes in memory order, each as to8 rounds it.
    void round_to(uchar* p) const {
        const __m128 c = _mm_add_ps(
            _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
        __m128i i = _mm_cvttps_epi32(c);
        i = _mm_packs_epi32(i, i);
        i = _mm_packus_epi16(i, i);
        const std::int32_t word = _mm_cvtsi128_si32(i);
        std::memcpy(p, &word, 4);
    }

    // Premultiplied floats back to straight 8-bit RGBA; `swap` takes the
    // lanes as B, G, R, A.
    void unpremultiply(uchar* p, bool swap) const {
        const float in_a = alpha();
        const uchar a = to8(in_a);
        if (!a) {
            std::memset(p, 0, 4);
            return;
        }
        __m128 c = _mm_mul_ps(v, _mm_set1_ps(255.0f / in_a));
        if (swap) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
        Pixel4{c}.round_to(p);
        p[3] = a;
    }

    friend Pixel4 operator+(Pixel4 a, Pixel4 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend Pixel4 operator*(Pixel4 a, Pixel4 b) { return {_mm_mul_ps(a.v, b.v)}; }
    friend Pixel4 operator/(Pixel4 a, Pixel4 b) { return {_mm_div_ps(a.v, b.v)}; }
};

#else

struct Pixel4 {
    float v[4];

    static Pixel4 zero() { return {{0, 0, 0, 0}}; }
    static Pixel4 splat(float f) { return {{f, f, f, f}}; }
    static Pixel4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static Pixel4 alpha_scale(float a) { return {{a, a, a, 1.0f}}; }

    static Pixel4 bytes(const uchar* p) {
        return {{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                 static_cast<float>(p[3])}};
    }
    static void opaque_row(const uchar* p, int n, float* out) {
        for (int x = 0; x < n; ++x, p += 4, out += 4) {
            const uchar px[4] = {p[0], p[1], p[2], 255};
            bytes(px).store(out);
        }
    }

    void store(float* p) const { std::memcpy(p, v, sizeof v); }
    float alpha() const { return v[3]; }

    void round_to(uchar* p) const {
        for (int c = 0; c < 4; ++c) p[c] = to8(v[c]);
    }

    void unpremultiply(uchar* p, bool swap) const {
        const uchar a = to8(v[3]);
        const float k = a ? 255.0f / v[3] : 0.0f;
        for (int c = 0; c < 3; ++c) p[swap ? 2 - c : c] = a ? to8(v[c] * k) : 0;
        p[3] = a;
    }

    friend Pixel4 operator+(Pixel4 a, Pixel4 b) {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend Pixel4 operator*(Pixel4 a, Pixel4 b) {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    friend Pixel4 operator/(Pixel4 a, Pixel4 b) {
        return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}};
    }
};

#endif

}  // namespace corvath::skin
