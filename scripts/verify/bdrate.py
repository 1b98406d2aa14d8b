#!/usr/bin/env python3
"""Bjontegaard delta rate, computed independently: cubic least squares of log(rate) against
quality for each curve, integrated over the overlap of their quality ranges. (A copy of the
issue's checking script, with the fit made on centred qualities.)"""
import math, sys, json

def polyfit3(xs, ys):
    # normal equations for y = a0 + a1 x + a2 x^2 + a3 x^3
    n = 4
    A = [[sum(x ** (i + j) for x in xs) for j in range(n)] for i in range(n)]
    b = [sum(y * x ** i for x, y in zip(xs, ys)) for i in range(n)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(A[r][c]))
        A[c], A[p] = A[p], A[c]; b[c], b[p] = b[p], b[c]
        for r in range(n):
            if r != c:
                f = A[r][c] / A[c][c]
                A[r] = [a - f * e for a, e in zip(A[r], A[c])]
                b[r] -= f * b[c]
    return [b[i] / A[i][i] for i in range(n)]

def integral(coef, lo, hi):
    F = lambda x: sum(c * x ** (i + 1) / (i + 1) for i, c in enumerate(coef))
    return F(hi) - F(lo)

def bd_rate(ref, test):
    """ref/test: lists of (bits, quality). Percent bits of test vs ref at equal quality."""
    qr = [q for _, q in ref]; qt = [q for _, q in test]
    lo, hi = max(min(qr), min(qt)), min(max(qr), max(qt))
    if hi <= lo:
        return None, 0.0
    # The qualities centred and scaled first: raw PSNRs near 40 dB make the normal equations'
    # powers up to x^6 so ill-conditioned that the fit is noise. The mean over the overlap is
    # the same in either coordinate.
    centre, half = (lo + hi) / 2, (hi - lo) / 2
    unit = lambda qs: [(q - centre) / half for q in qs]
    cr = polyfit3(unit(qr), [math.log(b) for b, _ in ref])
    ct = polyfit3(unit(qt), [math.log(b) for b, _ in test])
    d = (integral(ct, -1, 1) - integral(cr, -1, 1)) / 2
    overlap = (hi - lo) / max(max(qr) - min(qr), max(qt) - min(qt))
    return (math.exp(d) - 1) * 100, overlap

if __name__ == "__main__":
    data = json.load(open(sys.argv[1]))
    ref = data[sys.argv[2]]
    for name, pts in data.items():
        if name == sys.argv[2]:
            continue
        for metric, k in (("SSIM", 2), ("PSNR", 1)):
            r, ov = bd_rate([(p[0], p[k]) for p in ref], [(p[0], p[k]) for p in pts])
            print(f"{name} vs {sys.argv[2]} {metric}: " +
                  (f"{r:+.1f} % (overlap {ov:.2f})" if r is not None else "no overlap"))

def pchip(xs, ys):
    """Monotone piecewise cubic Hermite interpolant (Fritsch-Carlson) of sorted points."""
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    d = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = d[0], d[-1]
    for i in range(1, n - 1):
        if d[i - 1] * d[i] <= 0:
            m[i] = 0.0
        else:
            w1, w2 = 2 * h[i] + h[i - 1], h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    def f(x):
        i = max(0, min(n - 2, max(j for j in range(n - 1) if xs[j] <= x) if x >= xs[0] else 0))
        t = (x - xs[i]) / h[i]
        return ((2 * t**3 - 3 * t**2 + 1) * ys[i] + (t**3 - 2 * t**2 + t) * h[i] * m[i] +
                (-2 * t**3 + 3 * t**2) * ys[i + 1] + (t**3 - t**2) * h[i] * m[i + 1])
    return f

def bd_rate_pchip(ref, test, steps=2000):
    ref = sorted(ref, key=lambda p: p[1]); test = sorted(test, key=lambda p: p[1])
    qr = [q for _, q in ref]; qt = [q for _, q in test]
    lo, hi = max(qr[0], qt[0]), min(qr[-1], qt[-1])
    if hi <= lo:
        return None
    fr = pchip(qr, [math.log(b) for b, _ in ref]); ft = pchip(qt, [math.log(b) for b, _ in test])
    s = sum(ft(lo + (k + 0.5) * (hi - lo) / steps) - fr(lo + (k + 0.5) * (hi - lo) / steps)
            for k in range(steps)) / steps
    return (math.exp(s) - 1) * 100
