#!/usr/bin/env python3
# Coefficients of the "Atan" curve's arc tangent (instrument/ArcTangent.h):
# the polynomial P of degree n - 1 through the n Chebyshev nodes of
#   g (z) = (atan (sqrt z) - sqrt z) / z^1.5   on 0 <= z <= 0.1716,
# so that atan (t) = t + t z P (z) with z = t * t for |t| <= tan (pi / 8).
# Works in 60-digit decimals and prints the coefficients rounded to double,
# lowest power first. Usage: arctangent-coefficients.py [n], n = 10 by default.
from decimal import Decimal as D, getcontext
import sys
getcontext().prec = 60
n = int(sys.argv[1]) if len(sys.argv) > 1 else 10
zmax = D("0.1716")
def g(z):
    # (atan(s) - s) / s^3 with z = s^2: sum (-1)^(k+1) z^k / (2k + 3)
    s = D(0); term = D(1); k = 0
    while True:
        t = term / (2 * k + 3)
        s += -t if k % 2 == 0 else t
        if abs(t) < D(10) ** -55: break
        term *= z; k += 1
    return s
# pi via Decimal
def pi():
    getcontext().prec += 5
    a, b, t, p = D(1), D(1) / D(2).sqrt(), D(1) / 4, D(1)
    for _ in range(8):
        an = (a + b) / 2; b = (a * b).sqrt(); t -= p * (a - an) ** 2; a = an; p *= 2
    getcontext().prec -= 5
    return (a + b) ** 2 / (4 * t)
PI = pi()
def cos(x):
    s = D(0); term = D(1); k = 0
    while abs(term) > D(10) ** -58:
        s += term; k += 2; term *= -x * x / (k * (k - 1))
    return s
# Chebyshev nodes on [0, zmax]
nodes = [ (zmax / 2) * (1 + cos(PI * (2 * j + 1) / (2 * n))) for j in range(n) ]
vals = [ g(z) for z in nodes ]
# Newton divided differences -> monomial coefficients
coef = vals[:]
for j in range(1, n):
    for i in range(n - 1, j - 1, -1):
        coef[i] = (coef[i] - coef[i - 1]) / (nodes[i] - nodes[i - j])
# convert Newton form to monomial
poly = [D(0)] * n
for i in range(n - 1, -1, -1):
    # poly = poly * (z - nodes[i]) + coef[i]
    new = [D(0)] * n
    for k in range(n - 1):
        new[k + 1] += poly[k]
        new[k] -= poly[k] * nodes[i]
    new[0] += coef[i]
    poly = new
for c in poly:
    print(repr(float(c)))
