#pragma once

/** The arc tangent of the "Atan" curve, in double precision, of our own.

    The curve needs atan (x) for x in 0..15.71 on every sample of every voice.
    The C library's is an out-of-line call that cannot be vectorised; this one
    is a handful of plain operations that the voice's mixing code evaluates on
    whole vectors of samples, with the same result lane by lane as the scalar
    form here (see VoiceMixer).

    Method: the argument is brought into |t| <= tan (pi / 8) with
      x <= tan (pi / 8):                 atan (x) = atan (x)
      tan (pi / 8) < x <= tan (3 pi / 8): atan (x) = pi / 4 + atan ((x - 1) / (x + 1))
      x > tan (3 pi / 8):                 atan (x) = pi / 2 + atan (-1 / x)
    and atan (t) = t + t z P (z) with z = t * t, where P is the degree-9
    polynomial through the Chebyshev nodes of (atan (sqrt z) - sqrt z) / z^1.5
    on 0 <= z <= 0.1716 (scripts/arctangent-coefficients.py derives them). Its
    error against a long double arc tangent stays below 3e-16 for x in 0..16.

    The curve's single-precision output built on it stays within one unit in
    the last place of the output built on the C library's atan for every float
    level between 0 and 1 (checked exhaustively by the tests).

    Every operation is a separate multiply or add: sources using it are built
    with -ffp-contract=off, so that no instruction set fuses them and every
    build gives the same bits.
*/
struct ArcTangent
{
    static constexpr double tanEighthPi = 0.41421356237309503;
    static constexpr double tanThreeEighthsPi = 2.414213562373095;
    static constexpr double quarterPi = 0.7853981633974483;
    static constexpr double halfPi = 1.5707963267948966;

    static constexpr int numCoefficients = 10;
    static constexpr double coefficients[numCoefficients] = {
        -0.3333333333333325,
        0.19999999999898274,
        -0.14285714266073962,
        0.11111109635062964,
        -0.09090852509603123,
        0.07691054298962265,
        -0.06649604617089785,
        0.05736276504305233,
        -0.04483151242111318,
        0.022748017702417335,
    };

    /** P (z) by Horner's rule, for a double or a vector of doubles. */
    template <typename Value>
    static inline Value polynomial (Value z) noexcept
    {
        Value p = z * coefficients[9] + coefficients[8];
        p = p * z + coefficients[7];
        p = p * z + coefficients[6];
        p = p * z + coefficients[5];
        p = p * z + coefficients[4];
        p = p * z + coefficients[3];
        p = p * z + coefficients[2];
        p = p * z + coefficients[1];
        p = p * z + coefficients[0];
        return p;
    }

    /** atan (x) for 0 <= x (any finite x >= 0; the curve uses 0..15.71). */
    static inline double compute (double x) noexcept
    {
        double numerator = x, denominator = 1.0, offset = 0.0;

        if (x > tanThreeEighthsPi)
        {
            numerator = -1.0;
            denominator = x;
            offset = halfPi;
        }
        else if (x > tanEighthPi)
        {
            numerator = x - 1.0;
            denominator = x + 1.0;
            offset = quarterPi;
        }

        const double t = numerator / denominator;
        const double z = t * t;
        return offset + (t + (t * z) * polynomial (z));
    }
};
