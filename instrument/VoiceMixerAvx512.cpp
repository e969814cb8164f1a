// The AVX-512 version of VoiceMixer (F, VL, DQ, BW): sixteen floats to a vector. VoiceMixer
// runs it only on a processor that has it, and everything after the
// instruction set is chosen below has internal linkage (see VoiceMixerKernels.h).

#include "VoiceMixer.h"

#include "ArcTangent.h"

#if defined (__x86_64__) || defined (__i386__)

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start from an "undefined" register, which its
// flow analysis takes for an uninitialised read.
#if ! defined (__clang__)
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined (__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx512f,avx512vl,avx512dq,avx512bw")
#endif

#define KESTRO_MIXER_LANES 16
#define KESTRO_MIXER_WINDOW 1
#include "VoiceMixerKernels.h"
#undef KESTRO_MIXER_LANES
#undef KESTRO_MIXER_WINDOW

namespace
{
    /** Sixteen samples from 32 consecutive ones of a channel, picked by index. */
    inline __attribute__ ((always_inline)) void readWindowChannel (const float* in, int base, __m512i rel, __m512 a, __m512 b, float* out) noexcept
    {
        const auto w0 = _mm512_loadu_ps (in + base);
        const auto w1 = _mm512_loadu_ps (in + base + 16);
        const auto x0 = _mm512_permutex2var_ps (w0, rel, w1);
        const auto x1 = _mm512_permutex2var_ps (w0, _mm512_add_epi32 (rel, _mm512_set1_epi32 (1)), w1);
        _mm512_storeu_ps (out, _mm512_add_ps (_mm512_mul_ps (a, x1), _mm512_mul_ps (b, x0)));
    }

    template <bool stereo>
    bool readWindow (const VoiceMixer::Read& r, int k) noexcept
    {
        const auto p0 = _mm512_loadu_pd (r.positions + k);
        const auto p1 = _mm512_loadu_pd (r.positions + k + 8);
        const auto i0 = _mm512_maskz_cvttpd_epi32 (0xff, p0);
        const auto i1 = _mm512_maskz_cvttpd_epi32 (0xff, p1);
        const auto index = _mm512_inserti64x4 (_mm512_castsi256_si512 (i0), i1, 1);

        const auto base = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (i0));
        const auto rel = _mm512_sub_epi32 (index, _mm512_set1_epi32 (base));

        // Every sample and its neighbour inside the window, the window inside the sound.
        if (base < 0 || base > r.numHeld - 32 || _mm512_cmpgt_epu32_mask (rel, _mm512_set1_epi32 (30)) != 0)
            return false;

        const auto a0 = _mm512_maskz_cvtpd_ps (0xff, _mm512_sub_pd (p0, _mm512_cvtepi32_pd (i0)));
        const auto a1 = _mm512_maskz_cvtpd_ps (0xff, _mm512_sub_pd (p1, _mm512_cvtepi32_pd (i1)));
        const auto a = _mm512_insertf32x8 (_mm512_castps256_ps512 (a0), a1, 1);
        const auto b = _mm512_sub_ps (_mm512_set1_ps (1.0f), a);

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

extern const VoiceMixer voiceMixerAvx512;
constexpr VoiceMixer voiceMixerAvx512 = makeVoiceMixer (VoiceMixer::InstructionSet::avx512);

#endif
