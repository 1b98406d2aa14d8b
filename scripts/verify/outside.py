#!/usr/bin/env python3
"""Encodes frames of a clip with the ffmpeg command line for each pair, two-pass at each bitrate
(or at fixed scales), in closed groups of 12 frames with 2 B-frames as rank and design encode,
and measures every stream with ffmpeg's psnr and ssim filters against the frames encoded.
Prints JSON {name: [[bits, psnr, ssim], ...]}; a point whose second pass libavcodec refuses (its
bitrate beyond the encoder's reach) is null.

usage: outside.py CLIP START FRAMES RATES OPTIONS name=OPTIONS_FILE...
RATES: bitrate:2M,3.5M or q:2,4,8; OPTIONS: the encoder's, e.g. "-trellis 1 -mbd rd";
OPTIONS_FILE: the pair as ffmpeg's -intra_matrix/-inter_matrix options (pellavo-cli ffmpeg-args),
or "none" for the encoder's defaults."""
import json, os, re, shutil, subprocess, sys, tempfile

clip, start, frames, rates, options = sys.argv[1:6]
pairs = dict(a.split("=", 1) for a in sys.argv[6:])
kind, values = rates.split(":", 1)
values = values.split(",")
work = tempfile.mkdtemp(prefix="pellavo-outside-")
ref = os.path.join(work, "ref.y4m")
subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", start, "-i", clip,
                "-frames:v", frames, "-pix_fmt", "yuv420p", ref], check=True)
gop = ["-g", "12", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000"]


def matrices(options_file):
    return [] if options_file == "none" else open(options_file).read().split()


def encode(options_file, value, out):
    """False when the second pass is refused."""
    base = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", ref, "-c:v", "mpeg2video"] + gop + \
        options.split() + matrices(options_file)
    if kind == "q":
        subprocess.run(base + ["-qscale:v", value, "-f", "mpeg2video", out], check=True)
        return True
    log = out + ".log"
    subprocess.run(base + ["-b:v", value, "-pass", "1", "-passlogfile", log, "-f", "mpeg2video",
                           "/dev/null"], check=True)
    second = subprocess.run(base + ["-b:v", value, "-pass", "2", "-passlogfile", log, "-f",
                                    "mpeg2video", out], capture_output=True, text=True)
    if second.returncode != 0:
        print(f"outside.py: {os.path.basename(out)}: second pass refused: "
              f"{second.stderr.strip().splitlines()[:1]}", file=sys.stderr)
    return second.returncode == 0


def measure(out):
    r = subprocess.run(["ffmpeg", "-nostdin", "-v", "info", "-i", out, "-i", ref, "-lavfi",
                        "[0:v]settb=1/25,setpts=N,split[a][b];[1:v]settb=1/25,setpts=N,split[c][d];"
                        "[a][c]psnr;[b][d]ssim", "-f", "null", "-"], capture_output=True, text=True)
    psnr = float(re.search(r"PSNR y:([0-9.]+)", r.stderr).group(1))
    ssim = float(re.search(r"SSIM Y:([0-9.]+)", r.stderr).group(1))
    return psnr, ssim


result = {}
try:
    for name, options_file in pairs.items():
        points = []
        for v in values:
            out = os.path.join(work, f"{name}-{v}.m2v")
            if not encode(options_file, v, out):
                points.append(None)
                continue
            psnr, ssim = measure(out)
            points.append([os.path.getsize(out) * 8, psnr, ssim])
        result[name] = points
finally:
    shutil.rmtree(work)
print(json.dumps(result))
