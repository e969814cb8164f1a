// The reading and mixing loops of VoiceMixer, for one instruction set.
//
// Included once by each VoiceMixer source after it has chosen the instruction
// set (with #pragma GCC target or clang's equivalent) and defined
// KESTRO_MIXER_LANES, the number of floats in one vector. A source whose
// instruction set can pick samples out of a window in registers defines
// KESTRO_MIXER_WINDOW and, after this file, a function
//     template <bool stereo> bool readWindow (const VoiceMixer::Read&, int k)
// that reads the vector of samples from position k on, or returns false when
// their positions lie too far apart (or too near the end) for its window. Everything here has
// internal linkage and this file includes nothing: no function compiled for one
// instruction set can stand in for another's at link time. It needs VoiceMixer.h
// and ArcTangent.h, included before the instruction set is chosen; of the
// latter it uses only the constants.
//
// The arithmetic repeats, lane by lane and in the same order, that of
// ADSRLog::getOutputForLevel, ArcTangent::compute and the voice's plain
// per-sample mixing. No multiply and add are fused (-ffp-contract=off), so the
// bits are the same in every version.

#ifndef KESTRO_MIXER_LANES
 #error "define KESTRO_MIXER_LANES before including VoiceMixerKernels.h"
#endif

namespace
{

#define KESTRO_MIXER_INLINE inline __attribute__ ((always_inline))

constexpr int lanes = KESTRO_MIXER_LANES;

// A vector of floats fills one register; the doubles of the "Atan" curve take
// two registers' worth of lanes, so they are worked out a half at a time.
typedef float Floats __attribute__ ((vector_size (lanes * sizeof (float))));
typedef float HalfFloats __attribute__ ((vector_size (lanes / 2 * sizeof (float))));
typedef double Doubles __attribute__ ((vector_size (lanes / 2 * sizeof (double))));

#if KESTRO_MIXER_LANES == 4
 #define KESTRO_MIXER_LOW 0, 1
 #define KESTRO_MIXER_HIGH 2, 3
 #define KESTRO_MIXER_ALL 0, 1, 2, 3
#elif KESTRO_MIXER_LANES == 8
 #define KESTRO_MIXER_LOW 0, 1, 2, 3
 #define KESTRO_MIXER_HIGH 4, 5, 6, 7
 #define KESTRO_MIXER_ALL 0, 1, 2, 3, 4, 5, 6, 7
#elif KESTRO_MIXER_LANES == 16
 #define KESTRO_MIXER_LOW 0, 1, 2, 3, 4, 5, 6, 7
 #define KESTRO_MIXER_HIGH 8, 9, 10, 11, 12, 13, 14, 15
 #define KESTRO_MIXER_ALL 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
#else
 #error "KESTRO_MIXER_LANES must be 4, 8 or 16"
#endif

KESTRO_MIXER_INLINE Floats load (const float* p) noexcept
{
    Floats v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

KESTRO_MIXER_INLINE void store (float* p, Floats v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (v));
}

KESTRO_MIXER_INLINE Floats splat (float x) noexcept
{
    return Floats {} + x;
}

//==============================================================================
enum class Curve { log, inverse, atan };

KESTRO_MIXER_INLINE Doubles arcTangent (Doubles x) noexcept
{
    const Doubles zero {}, one = zero + 1.0;
    const auto above3 = x > ArcTangent::tanThreeEighthsPi;
    const auto above1 = x > ArcTangent::tanEighthPi;

    const auto numerator = above3 ? -one : (above1 ? x - 1.0 : x);
    const auto denominator = above3 ? x : (above1 ? x + 1.0 : one);
    const auto offset = above3 ? zero + ArcTangent::halfPi : (above1 ? zero + ArcTangent::quarterPi : zero);

    const auto t = numerator / denominator;
    const auto z = t * t;
    const auto* c = ArcTangent::coefficients;

    auto p = z * c[9] + c[8];
    p = p * z + c[7];
    p = p * z + c[6];
    p = p * z + c[5];
    p = p * z + c[4];
    p = p * z + c[3];
    p = p * z + c[2];
    p = p * z + c[1];
    p = p * z + c[0];

    return offset + (t + (t * z) * p);
}

/** The "Atan" output of the levels of half a vector, in double precision. */
KESTRO_MIXER_INLINE HalfFloats arcTangentOutput (HalfFloats level) noexcept
{
    const auto distance = __builtin_convertvector (1.0f - level, Doubles);
    const auto a = arcTangent (15.707963268 * distance);
    return __builtin_convertvector (1.0 - a * 0.66347, HalfFloats);
}

template <Curve curve>
KESTRO_MIXER_INLINE Floats shape (Floats level) noexcept
{
    if constexpr (curve == Curve::log)
    {
        return level;
    }
    else if constexpr (curve == Curve::inverse)
    {
        const auto x = (1.0f - level) * 99.0f + 1.0f;
        const auto out = 1.0f / x - 0.01f;
        return x > 0.0f ? out : splat (0.0f);
    }
    else
    {
        const auto low = arcTangentOutput (__builtin_shufflevector (level, level, KESTRO_MIXER_LOW));
        const auto high = arcTangentOutput (__builtin_shufflevector (level, level, KESTRO_MIXER_HIGH));
        const Floats out = __builtin_shufflevector (low, high, KESTRO_MIXER_ALL);
        return level >= 1.0f ? splat (1.0f) : (level > 0.0f ? out : splat (0.0f));
    }
}

template <Curve curve, bool stereo>
KESTRO_MIXER_INLINE void mixGroup (const float* levels, const float* left, const float* right,
                                   float* out0, float* out1, float leftGain, float rightGain) noexcept
{
    const auto e = shape<curve> (load (levels));
    const auto l = load (left) * (e * leftGain);
    const auto r = load (right) * (e * rightGain);

    if constexpr (stereo)
    {
        store (out0, load (out0) + l);
        store (out1, load (out1) + r);
    }
    else
    {
        store (out0, load (out0) + (r + l) * 0.5f);
    }
}

template <Curve curve, bool stereo>
void mixRun (const VoiceMixer::Run& run) noexcept
{
    const auto n = run.numSamples;
    const auto whole = n - n % lanes;

    for (int k = 0; k < whole; k += lanes)
        mixGroup<curve, stereo> (run.levels + k, run.left + k, run.right + k,
                                 run.out0 + k, stereo ? run.out1 + k : nullptr, run.leftGain, run.rightGain);

    if (whole == n)
        return;

    // The last few samples go through the same vector arithmetic on copies.
    const auto rest = n - whole;
    float levels[lanes] = {}, left[lanes] = {}, right[lanes] = {}, out0[lanes] = {}, out1[lanes] = {};

    for (int k = 0; k < rest; ++k)
    {
        levels[k] = run.levels[whole + k];
        left[k] = run.left[whole + k];
        right[k] = run.right[whole + k];
        out0[k] = run.out0[whole + k];

        if (stereo)
            out1[k] = run.out1[whole + k];
    }

    mixGroup<curve, stereo> (levels, left, right, out0, out1, run.leftGain, run.rightGain);

    for (int k = 0; k < rest; ++k)
    {
        run.out0[whole + k] = out0[k];

        if (stereo)
            run.out1[whole + k] = out1[k];
    }
}

//==============================================================================
/** One sample, exactly as the voice's per-sample loop reads it. */
KESTRO_MIXER_INLINE float readOne (const float* in, int i, float a) noexcept
{
    return a * in[i + 1] + (1.0f - a) * in[i];
}

#ifdef KESTRO_MIXER_WINDOW
template <bool stereo>
bool readWindow (const VoiceMixer::Read& r, int k) noexcept;
#endif

template <bool stereo>
void readRun (const VoiceMixer::Read& r) noexcept
{
    const auto n = r.numSamples;
    int k = 0;

   #ifdef KESTRO_MIXER_WINDOW
    for (; k + lanes <= n; k += lanes)
    {
        if (readWindow<stereo> (r, k))
            continue;

        for (int j = k; j < k + lanes; ++j)
        {
            const auto p = r.positions[j];
            const auto i = (int) p;
            const auto a = (float) (p - i);
            r.left[j] = readOne (r.in0, i, a);

            if (stereo)
                r.right[j] = readOne (r.in1, i, a);
        }
    }
   #endif

    for (; k < n; ++k)
    {
        const auto p = r.positions[k];
        const auto i = (int) p;
        const auto a = (float) (p - i);
        r.left[k] = readOne (r.in0, i, a);

        if (stereo)
            r.right[k] = readOne (r.in1, i, a);
    }
}

constexpr VoiceMixer makeVoiceMixer (VoiceMixer::InstructionSet instructionSet) noexcept
{
    return { instructionSet,
             { { mixRun<Curve::log, false>, mixRun<Curve::log, true> },
               { mixRun<Curve::inverse, false>, mixRun<Curve::inverse, true> },
               { mixRun<Curve::atan, false>, mixRun<Curve::atan, true> } },
             { readRun<false>, readRun<true> } };
}

#undef KESTRO_MIXER_INLINE
#undef KESTRO_MIXER_LOW
#undef KESTRO_MIXER_HIGH
#undef KESTRO_MIXER_ALL

} // namespace
