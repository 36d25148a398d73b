#!/usr/bin/env python3
"""Reference values for the split test's table tests, computed here from the definitions with
Python's own math (statistics.NormalDist), apart from the program's code. Run it to print the
rows that tests/stats/tst_splittest.cpp holds:  python3 reference.py"""
import math
from statistics import NormalDist

ALPHA = 0.05
SPREAD = 0.02
MIN_VISITORS = 100
MIN_SIGNUPS = 10


def wilson(signups, visitors, confidence=0.95):
    if visitors <= 0:
        return 0.0, 1.0
    p = min(max(signups, 0), visitors) / visitors
    z = NormalDist().inv_cdf(0.5 + confidence / 2)
    denominator = 1 + z * z / visitors
    centre = (p + z * z / (2 * visitors)) / denominator
    half = z / denominator * math.sqrt(p * (1 - p) / visitors + z * z / (4 * visitors * visitors))
    return max(0.0, centre - half), min(1.0, centre + half)


def look(a, b):
    """a, b: (visitors, signups). Returns (enough, difference, ratio, low, high)."""
    (na, sa), (nb, sb) = a, b
    sa, sb = min(sa, na), min(sb, nb)
    pa = sa / na if na else 0.0
    pb = sb / nb if nb else 0.0
    d = pb - pa
    enough = na >= MIN_VISITORS and nb >= MIN_VISITORS and sa + sb >= MIN_SIGNUPS
    if not enough:
        return False, d, 1.0, -1.0, 1.0
    pooled = (sa + sb) / (na + nb)
    var = lambda p: p * (1 - p) if 0 < p < 1 else pooled * (1 - pooled)
    v = var(pa) / na + var(pb) / nb
    t2 = SPREAD * SPREAD
    ratio = math.sqrt(v / (v + t2)) * math.exp(d * d * t2 / (2 * v * (v + t2)))
    half = math.sqrt(v * (v + t2) / t2 * (2 * math.log(1 / ALPHA) + math.log((v + t2) / v)))
    return True, d, ratio, d - half, d + half


if __name__ == "__main__":
    print("# rate intervals: visitors signups low high")
    for visitors, signups in [(0, 0), (1, 0), (1, 1), (200, 8), (200, 0), (10000, 400),
                              (1_000_000_000, 40_000_000), (50, 60)]:
        low, high = wilson(signups, visitors)
        print(f"{visitors} {signups} {low:.12g} {high:.12g}")
    print("# looks: aVisitors aSignups bVisitors bSignups enough difference ratio low high")
    for a, b in [((200, 8), (200, 12)), ((2000, 80), (2000, 120)), ((4000, 160), (4000, 240)),
                 ((10000, 400), (10000, 400)), ((99, 50), (500, 50)), ((1000, 0), (1000, 0)),
                 ((1000, 0), (1000, 30)), ((0, 0), (500, 20)),
                 ((1_000_000_000, 40_000_000), (1_000_000_000, 40_010_000))]:
        enough, d, ratio, low, high = look(a, b)
        print(f"{a[0]} {a[1]} {b[0]} {b[1]} {int(enough)} {d:.12g} {ratio:.12g} {low:.12g} {high:.12g}")
    print("# quantiles: p z")
    for p in [0.5, 0.975, 0.995, 0.8, 0.01, 1e-6]:
        print(f"{p} {NormalDist().inv_cdf(p):.12g}")
