#!/usr/bin/env python3
"""Every pair's BD-rate against REFERENCE from outside.py's curves, by bdrate.py, leaving out
the points the rate control could not reach as design does: a second pass refused (null), or
bits more than 10 % below the bitrate asked for. Four points or more: bdrate.py's cubic fit;
fewer: its monotone piecewise cubic (PCHIP), and the line says so.

usage: bd-table.py OUTSIDE_JSON REFERENCE RATES FRAMES   (RATES as outside.py takes them)"""
import json, os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bdrate  # noqa: E402

curves_file, reference, rates, frames = sys.argv[1:5]
curves = json.load(open(curves_file))
kind, values = rates.split(":", 1)


def bits_a_second(text):
    return float(text[:-1]) * {"k": 1e3, "M": 1e6}[text[-1]] if text[-1] in "kM" else float(text)


targets = [bits_a_second(v) * int(frames) / 25 for v in values.split(",")] if kind == "bitrate" \
    else [None] * len(values.split(","))


def reached(points):
    kept = []
    for point, target in zip(points, targets):
        if point is not None and (target is None or point[0] >= 0.9 * target):
            kept.append(point)
    return kept


def rate(ref_points, test_points, column):
    ref = [(p[0], p[column]) for p in ref_points]
    test = [(p[0], p[column]) for p in test_points]
    if len(ref) >= 4 and len(test) >= 4:
        value, overlap = bdrate.bd_rate(ref, test)
        return ("no overlap" if value is None else f"{value:+.1f} % (overlap {overlap:.2f})")
    if len(ref) < 2 or len(test) < 2:
        return "too few points"
    value = bdrate.bd_rate_pchip(ref, test)
    return "no overlap" if value is None else f"{value:+.1f} % (PCHIP)"


ref_points = reached(curves[reference])
for name, points in curves.items():
    kept = reached(points)
    left_out = len(points) - len(kept)
    note = f" [{left_out} point(s) left out]" if left_out else ""
    if name == reference:
        if note:
            print(f"{name}:{note}")
        continue
    print(f"{name} vs {reference}: SSIM {rate(ref_points, kept, 2)}, "
          f"PSNR {rate(ref_points, kept, 1)}{note}")
