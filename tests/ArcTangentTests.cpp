// The "Atan" curve's output with our own arc tangent, against the same output
// with the C library's atan, for every single-precision level from 0 to 1; and
// every version of the voice's mixing step against the per-sample output.

#include "ADSRLog.h"
#include "ArcTangent.h"
#include "VoiceMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

namespace
{

/** The curve's output as written with the C library's arc tangent, between
    the levels 0 and 1, where it depends on the level only through the
    single-precision distance 1 - level.
*/
float libraryOutputForDistance (float distance)
{
    return (float) (1.0 - std::atan (15.707963268 * (double) distance) * 0.66347);
}

/** The same, for any level: 1 from 1 up, 0 from 0 down. */
float libraryOutput (float level)
{
    if (level >= 1.0f)
        return 1.0f;

    if (! (level > 0.0f))
        return 0.0f;

    return libraryOutputForDistance (1.0f - level);
}

float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

/** The float's place on one line through 0, so that neighbours differ by 1. */
std::int64_t orderOf (float f)
{
    std::int32_t i;
    std::memcpy (&i, &f, sizeof (i));
    return i < 0 ? -(std::int64_t) (i & 0x7fffffff) : (std::int64_t) i;
}

} // namespace

TEST (ArcTangent, FollowsTheLibraryForCurveArguments)
{
    // A few points against the C library, the boundaries of the argument's
    // reduction included.
    const double points[] = { 0.0, 1.0e-300, 1.0e-8, 0.1, 0.41421356237309503, 0.414213562373095, 0.4142135623730951,
                              0.5, 1.0, 2.0, 2.414213562373095, 2.4142135623730954, 3.0, 10.0, 15.707963268 };

    for (auto x : points)
        EXPECT_NEAR (ArcTangent::compute (x), std::atan (x), 4.5e-16) << x;
}

TEST (ArcTangent, CurveOutputWithinOneUnitOfTheLibrarysForEveryLevel)
{
    // Every float from 0 to 1 (1,065,353,217 levels), split across threads. Our
    // output is worked out for every level. The library's depends only on the
    // distance 1 - level, which most levels share with their neighbours (every
    // level below 2^-25 has the distance 1), so it is worked out once for each
    // run of levels with the same distance.
    ADSRLog envelope;
    envelope.curveType = 2;

    std::vector<VoiceMixer::InstructionSet> sets;

    for (auto set : { VoiceMixer::InstructionSet::generic, VoiceMixer::InstructionSet::avx2, VoiceMixer::InstructionSet::avx512 })
        if (VoiceMixer::isSupported (set))
            sets.push_back (set);

    constexpr std::uint32_t last = 0x3f800000; // 1.0f
    constexpr std::uint32_t chunk = 1u << 16;
    std::atomic<std::uint32_t> next { 0 };
    std::atomic<std::int64_t> worstUnits { 0 }, levelsOneUnitApart { 0 }, mixerMismatches { 0 };
    std::atomic<std::uint32_t> firstMismatch { ~0u };

    const auto work = [&]
    {
        std::vector<float> levels (chunk), ours (chunk), ones (chunk, 1.0f), out0 (chunk), out1 (chunk);
        std::int64_t worst = 0, apart = 0, mismatches = 0;
        float lastDistance = -1.0f, lastLibrary = 0.0f;

        for (;;)
        {
            const auto begin = next.fetch_add (chunk);

            if (begin > last)
                break;

            const auto count = (int) std::min<std::uint64_t> (chunk, (std::uint64_t) last + 1 - begin);

            for (int k = 0; k < count; ++k)
            {
                const auto level = fromBits (begin + (std::uint32_t) k);
                levels[(size_t) k] = level;
                ours[(size_t) k] = envelope.getOutputForLevel (level);

                float library;

                if (level > 0.0f && level < 1.0f)
                {
                    const auto distance = 1.0f - level;

                    if (distance != lastDistance)
                    {
                        lastDistance = distance;
                        lastLibrary = libraryOutputForDistance (distance);
                    }

                    library = lastLibrary;
                }
                else
                {
                    library = libraryOutput (level);
                }

                const auto units = std::abs (orderOf (ours[(size_t) k]) - orderOf (library));
                worst = std::max (worst, units);
                apart += units == 1 ? 1 : 0;
            }

            // Each version of the mixer: with the sound and gains at 1 on a silent
            // output, what it adds is the curve's output itself. The best version,
            // which the instrument runs here, sees every level; the others every
            // eighth chunk of them.
            for (auto set : sets)
            {
                if (set != VoiceMixer::getBest().instructionSet && (begin / chunk) % 8 != 0)
                    continue;

                std::fill (out0.begin(), out0.begin() + count, 0.0f);
                std::fill (out1.begin(), out1.begin() + count, 0.0f);

                VoiceMixer::Run run;
                run.levels = levels.data();
                run.left = ones.data();
                run.right = ones.data();
                run.out0 = out0.data();
                run.out1 = out1.data();
                run.leftGain = 1.0f;
                run.rightGain = 1.0f;
                run.numSamples = count;
                VoiceMixer::get (set).mix (2, run);

                if (std::memcmp (out0.data(), ours.data(), sizeof (float) * (size_t) count) != 0)
                {
                    ++mismatches;
                    auto expected = firstMismatch.load();

                    while (begin < expected && ! firstMismatch.compare_exchange_weak (expected, begin)) {}
                }
            }
        }

        auto current = worstUnits.load();

        while (worst > current && ! worstUnits.compare_exchange_weak (current, worst)) {}

        levelsOneUnitApart += apart;
        mixerMismatches += mismatches;
    };

    const auto numThreads = std::max (2u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;

    for (unsigned int t = 0; t < numThreads; ++t)
        threads.emplace_back (work);

    for (auto& thread : threads)
        thread.join();

    std::cout << "Every float level in [0, 1]: largest difference from the library's output " << worstUnits.load()
              << " unit(s) in the last place; " << levelsOneUnitApart.load() << " levels one unit apart, all others equal."
              << " Mixer versions checked against the per-sample output (the best on every level):";

    for (auto set : sets)
        std::cout << " " << VoiceMixer::getName (set);

    std::cout << std::endl;

    EXPECT_LE (worstUnits.load(), 1);
    EXPECT_EQ (mixerMismatches.load(), 0) << "first mismatching chunk from level bits " << firstMismatch.load();
}
