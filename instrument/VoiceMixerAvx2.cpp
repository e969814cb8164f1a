// The AVX2 version of VoiceMixer: eight floats to a vector. VoiceMixer
// runs it only on a processor that has it, and everything after the
// instruction set is chosen below has internal linkage (see VoiceMixerKernels.h).

#include "VoiceMixer.h"

#include "ArcTangent.h"

#if defined (__x86_64__) || defined (__i386__)

#include <immintrin.h>

#if defined (__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2")
#endif

#define KESTRO_MIXER_LANES 8
#define KESTRO_MIXER_WINDOW 1
#include "VoiceMixerKernels.h"
#undef KESTRO_MIXER_LANES
#undef KESTRO_MIXER_WINDOW

namespace
{
    /** Eight samples from 16 consecutive ones of a channel, picked by index. */
    inline __attribute__ ((always_inline)) __m256 pick (__m256 w0, __m256 w1, __m256i rel) noexcept
    {
        // Each permute looks at the index's low three bits; the fourth chooses the half.
        const auto fromHigh = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (rel, _mm256_set1_epi32 (7)));
        return _mm256_blendv_ps (_mm256_permutevar8x32_ps (w0, rel), _mm256_permutevar8x32_ps (w1, rel), fromHigh);
    }

    inline __attribute__ ((always_inline)) void readWindowChannel (const float* in, int base, __m256i rel, __m256 a, __m256 b, float* out) noexcept
    {
        const auto w0 = _mm256_loadu_ps (in + base);
        const auto w1 = _mm256_loadu_ps (in + base + 8);
        const auto x0 = pick (w0, w1, rel);
        const auto x1 = pick (w0, w1, _mm256_add_epi32 (rel, _mm256_set1_epi32 (1)));
        _mm256_storeu_ps (out, _mm256_add_ps (_mm256_mul_ps (a, x1), _mm256_mul_ps (b, x0)));
    }

    template <bool stereo>
    bool readWindow (const VoiceMixer::Read& r, int k) noexcept
    {
        const auto p0 = _mm256_loadu_pd (r.positions + k);
        const auto p1 = _mm256_loadu_pd (r.positions + k + 4);
        const auto i0 = _mm256_cvttpd_epi32 (p0);
        const auto i1 = _mm256_cvttpd_epi32 (p1);
        const auto index = _mm256_inserti128_si256 (_mm256_castsi128_si256 (i0), i1, 1);

        const auto base = _mm_cvtsi128_si32 (i0);
        const auto rel = _mm256_sub_epi32 (index, _mm256_set1_epi32 (base));

        // Every sample and its neighbour inside the window, the window inside the sound.
        const auto outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (rel, _mm256_set1_epi32 (14)),
                                              _mm256_cmpgt_epi32 (_mm256_setzero_si256(), rel));

        if (base < 0 || base > r.numHeld - 16 || ! _mm256_testz_si256 (outside, outside))
            return false;

        const auto a0 = _mm256_cvtpd_ps (_mm256_sub_pd (p0, _mm256_cvtepi32_pd (i0)));
        const auto a1 = _mm256_cvtpd_ps (_mm256_sub_pd (p1, _mm256_cvtepi32_pd (i1)));
        const auto a = _mm256_insertf128_ps (_mm256_castps128_ps256 (a0), a1, 1);
        const auto b = _mm256_sub_ps (_mm256_set1_ps (1.0f), a);

        readWindowChannel (r.in0, base, rel, a, b, r.left + k);

        if (stereo)
            readWindowChannel (r.in1, base, rel, a, b, r.right + k);

        return true;
    }
}

#if defined (__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

extern const VoiceMixer voiceMixerAvx2;
constexpr VoiceMixer voiceMixerAvx2 = makeVoiceMixer (VoiceMixer::InstructionSet::avx2);

#endif
