#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
# include <emmintrin.h>
# include <xmmintrin.h>
# define ZORCH2_FLOAT_LANES_SSE 1
#else
# define ZORCH2_FLOAT_LANES_SSE 0
#endif

namespace vn::Zorch2
{

/** Four floats that go through every operation together, each lane rounded exactly as the
    same scalar operation would round it: a loop that runs independent channels or branches
    in lanes gives each of them the samples the scalar loop gives. SSE2 where there is one,
    plain arrays elsewhere.
*/
struct FloatLanes
{
#if ZORCH2_FLOAT_LANES_SSE
    __m128 v;

    static FloatLanes of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    static FloatLanes all (float x) noexcept { return { _mm_set1_ps (x) }; }
    static FloatLanes loadAligned (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static FloatLanes loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    void storeAligned (float* p) const noexcept { _mm_store_ps (p, v); }
    void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** std::min (a, limit) in each lane: a NaN stays NaN. */
    static FloatLanes atMost (FloatLanes a, float limit) noexcept { return { _mm_min_ps (_mm_set1_ps (limit), a.v) }; }

    /** a < b ? a : b in each lane (b where either is NaN), as SSE's minimum. */
    static FloatLanes minimum (FloatLanes a, FloatLanes b) noexcept { return { _mm_min_ps (a.v, b.v) }; }

    /** a > b ? a : b in each lane (b where either is NaN), as SSE's maximum. */
    static FloatLanes maximum (FloatLanes a, FloatLanes b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    /** All bits set in the lanes where a >= b. */
    static FloatLanes whereAtLeast (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }

    /** All bits set in the lanes where a < b. */
    static FloatLanes whereBelow (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }

    /** All bits set in the lanes where a != b (and where either is NaN). */
    static FloatLanes whereDifferent (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpneq_ps (a.v, b.v) }; }

    /** The lanes set in both masks. */
    static FloatLanes both (FloatLanes a, FloatLanes b) noexcept { return { _mm_and_ps (a.v, b.v) }; }

    /** True when any lane of a mask is set. */
    static bool any (FloatLanes mask) noexcept { return _mm_movemask_ps (mask.v) != 0; }

    /** std::abs in each lane. */
    static FloatLanes absolute (FloatLanes a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

    /** mask ? a : b in each lane, for a mask from a comparison. */
    static FloatLanes select (FloatLanes mask, FloatLanes a, FloatLanes b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    /** Rows become columns: lane j of register i moves to lane i of register j. */
    static void transpose (FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
    }

    /** mask ? a : -a in each lane. */
    static FloatLanes negateUnless (FloatLanes mask, FloatLanes a) noexcept
    {
        return { _mm_xor_ps (a.v, _mm_andnot_ps (mask.v, _mm_set1_ps (-0.0f))) };
    }

    /** {a0, a1, b0, b1} */
    static FloatLanes lowHalves (FloatLanes a, FloatLanes b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }

    /** {a2, a3, a2, a3} */
    static FloatLanes highHalf (FloatLanes a) noexcept { return { _mm_movehl_ps (a.v, a.v) }; }

    /** {a2, a3, b2, b3} */
    static FloatLanes highHalves (FloatLanes a, FloatLanes b) noexcept { return { _mm_movehl_ps (b.v, a.v) }; }

    /** {a0, b0, a1, b1} */
    static FloatLanes interleaveLow (FloatLanes a, FloatLanes b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }

    /** {a2, b2, a3, b3} */
    static FloatLanes interleaveHigh (FloatLanes a, FloatLanes b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }

    /** {a0, a1, b2, b3} */
    static FloatLanes lowOfFirstHighOfSecond (FloatLanes a, FloatLanes b) noexcept
    {
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) };
    }

    /** {p0[0], p1[0], p0[1], p1[1]} */
    static FloatLanes interleavedPairs (const float* p0, const float* p1) noexcept
    {
        const auto a = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p0)));
        const auto b = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p1)));
        return { _mm_unpacklo_ps (a, b) };
    }

    /** p0[0..1] = {v0, v2}, p1[0..1] = {v1, v3} */
    void storeDeinterleavedPairs (float* p0, float* p1) const noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (p0), _mm_castps_pd (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0))));
        _mm_store_sd (reinterpret_cast<double*> (p1), _mm_castps_pd (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 0, 3, 1))));
    }

    float first() const noexcept { return _mm_cvtss_f32 (v); }
    float second() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    float third() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 2, 2))); }
    float fourth() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))); }
#else
    float v[4];

    static FloatLanes of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static FloatLanes all (float x) noexcept { return { { x, x, x, x } }; }
    static FloatLanes loadAligned (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static FloatLanes loadUnaligned (const float* p) noexcept { return loadAligned (p); }
    void storeAligned (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
    void storeUnaligned (float* p) const noexcept { storeAligned (p); }

    template <typename Operation>
    static FloatLanes each (FloatLanes a, FloatLanes b, Operation operation) noexcept
    {
        return { { operation (a.v[0], b.v[0]), operation (a.v[1], b.v[1]), operation (a.v[2], b.v[2]),
                   operation (a.v[3], b.v[3]) } };
    }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x + y; });
    }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x - y; });
    }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x * y; });
    }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x / y; });
    }

    static FloatLanes atMost (FloatLanes a, float limit) noexcept
    {
        return each (a, all (limit), [] (float x, float l) { return l < x ? l : x; });
    }

    static FloatLanes minimum (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x < y ? x : y; });
    }

    static FloatLanes maximum (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x > y ? x : y; });
    }

    static float maskValue (bool condition) noexcept
    {
        const std::uint32_t bits = condition ? 0xffffffffu : 0u;
        float result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

    static bool isSet (float mask) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &mask, sizeof (bits));
        return bits != 0;
    }

    static FloatLanes whereAtLeast (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return maskValue (x >= y); });
    }

    static FloatLanes whereBelow (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return maskValue (x < y); });
    }

    static FloatLanes whereDifferent (FloatLanes a, FloatLanes b) noexcept
    {
        return each (a, b, [] (float x, float y) { return maskValue (x != y); });
    }

    static FloatLanes both (FloatLanes a, FloatLanes b) noexcept
    {
        FloatLanes result;
        for (int i = 0; i < 4; ++i)
            result.v[i] = maskValue (isSet (a.v[i]) && isSet (b.v[i]));
        return result;
    }

    static bool any (FloatLanes mask) noexcept
    {
        return isSet (mask.v[0]) || isSet (mask.v[1]) || isSet (mask.v[2]) || isSet (mask.v[3]);
    }

    static FloatLanes absolute (FloatLanes a) noexcept
    {
        return { { std::abs (a.v[0]), std::abs (a.v[1]), std::abs (a.v[2]), std::abs (a.v[3]) } };
    }

    static FloatLanes select (FloatLanes mask, FloatLanes a, FloatLanes b) noexcept
    {
        FloatLanes result;
        for (int i = 0; i < 4; ++i)
            result.v[i] = isSet (mask.v[i]) ? a.v[i] : b.v[i];
        return result;
    }

    static void transpose (FloatLanes& a, FloatLanes& b, FloatLanes& c, FloatLanes& d) noexcept
    {
        FloatLanes* rows[] = { &a, &b, &c, &d };
        float values[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                values[j][i] = rows[i]->v[j];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                rows[i]->v[j] = values[i][j];
    }

    static FloatLanes negateUnless (FloatLanes mask, FloatLanes a) noexcept
    {
        FloatLanes result;
        for (int i = 0; i < 4; ++i)
            result.v[i] = isSet (mask.v[i]) ? a.v[i] : -a.v[i];
        return result;
    }

    static FloatLanes lowHalves (FloatLanes a, FloatLanes b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    static FloatLanes highHalf (FloatLanes a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }
    static FloatLanes highHalves (FloatLanes a, FloatLanes b) noexcept
    {
        return { { a.v[2], a.v[3], b.v[2], b.v[3] } };
    }
    static FloatLanes interleaveLow (FloatLanes a, FloatLanes b) noexcept
    {
        return { { a.v[0], b.v[0], a.v[1], b.v[1] } };
    }
    static FloatLanes interleaveHigh (FloatLanes a, FloatLanes b) noexcept
    {
        return { { a.v[2], b.v[2], a.v[3], b.v[3] } };
    }
    static FloatLanes lowOfFirstHighOfSecond (FloatLanes a, FloatLanes b) noexcept
    {
        return { { a.v[0], a.v[1], b.v[2], b.v[3] } };
    }

    static FloatLanes interleavedPairs (const float* p0, const float* p1) noexcept
    {
        return { { p0[0], p1[0], p0[1], p1[1] } };
    }

    void storeDeinterleavedPairs (float* p0, float* p1) const noexcept
    {
        p0[0] = v[0];
        p0[1] = v[2];
        p1[0] = v[1];
        p1[1] = v[3];
    }

    float first() const noexcept { return v[0]; }
    float second() const noexcept { return v[1]; }
    float third() const noexcept { return v[2]; }
    float fourth() const noexcept { return v[3]; }
#endif
};

} // namespace vn::Zorch2
