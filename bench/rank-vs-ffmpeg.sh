#!/bin/bash
# rank's measurement under two-pass rate control with "-trellis 1 -mbd rd" beside the ffmpeg
# command line doing the same encodes one by one: the five built-in candidates at 2M, 3.5M, 5M and
# 8M bits a second, each bitrate in two passes (-pass 1, -pass 2) over the same 48 frames of a
# lossless file, each second pass's stream decoded and measured by ffmpeg's psnr and ssim
# filters, as rank decodes and measures its encodes. The two sides run back to back, alternating,
# RUNS times; every run's wall-clock seconds are printed, with the ratio rank / ffmpeg. A
# benchmark, not a test: nothing here fails on a figure.
#
#   bench/rank-vs-ffmpeg.sh [--runs N] [--clip VIDEO] [BUILD_DIR]
#
# VIDEO (default: a noisy test picture made here) gives its middle 48 frames, cut to 720 x 576
# and kept lossless (FFV1). BUILD_DIR (default build) holds pellavo-cli and bench/pellavo_bench;
# build it as Release for figures worth comparing. The candidates' matrices come from
# bench/candidate-pairs.sh.
set -euo pipefail

runs=3
clip=
build=
while (($#)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${build:-$here/../build}" && pwd)
cli=$build/pellavo-cli
bench=$build/bench/pellavo_bench
for program in "$cli" "$bench"; do
    [[ -x $program ]] || { echo "rank-vs-ffmpeg.sh: $program is not built" >&2; exit 2; }
done
for program in ffmpeg ffprobe mpeg2enc python3; do
    command -v $program >/dev/null || { echo "rank-vs-ffmpeg.sh: $program is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-rank-vs-ffmpeg-XXXXXX")
trap 'rm -rf "$work"' EXIT
frames=48
bitrates=(2M 3.5M 5M 8M)
options=(-trellis 1 -mbd rd)
# rank's group of pictures: closed groups of 12 frames with 2 B-frames, types by position alone.
gop=(-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000)

# The 48 frames, lossless; the file's middle 48 frames are then all of them, as the benchmark
# reads PELLAVO_BENCH_CLIP.
source=(-f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=10:allf=t")
start=0
if [[ -n $clip ]]; then
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
    start=$(python3 -c "print(max(0.0, ($duration - $frames / 25) / 2))")
    source=(-ss "$start" -i "$clip")
fi
ffmpeg -nostdin -v error "${source[@]}" -frames:v $frames -vf "crop=720:576,fps=25" \
    -pix_fmt yuv420p -c:v ffv1 "$work/frames.mkv"

# The candidates as ffmpeg's matrix options, one file each.
"$here/candidate-pairs.sh" "$cli" "$work/pairs"

# One ffmpeg run: every candidate at every bitrate, two passes, then decoded and measured.
ffmpeg_side() {
    local pair bitrate out
    for pair in "$work"/pairs/*; do
        for bitrate in "${bitrates[@]}"; do
            out=$work/$(basename "$pair")-$bitrate.m2v
            # shellcheck disable=SC2046 # the matrix options are words
            ffmpeg -nostdin -v error -y -i "$work/frames.mkv" -c:v mpeg2video "${gop[@]}" \
                "${options[@]}" $(cat "$pair") -b:v "$bitrate" -pass 1 \
                -passlogfile "$out" -f null -
            # shellcheck disable=SC2046
            ffmpeg -nostdin -v error -y -i "$work/frames.mkv" -c:v mpeg2video "${gop[@]}" \
                "${options[@]}" $(cat "$pair") -b:v "$bitrate" -pass 2 \
                -passlogfile "$out" "$out"
            ffmpeg -nostdin -v info -i "$out" -i "$work/frames.mkv" -lavfi \
                "[0:v]settb=1/25,setpts=N,split[a][b];[1:v]settb=1/25,setpts=N,split[c][d];[a][c]psnr;[b][d]ssim" \
                -f null - 2>"$out.metrics"
            if ! grep -q "PSNR y:" "$out.metrics" || ! grep -q "SSIM Y:" "$out.metrics"; then
                echo "rank-vs-ffmpeg.sh: no figures for $out" >&2
                exit 1
            fi
        done
    done
}

rank_side() {
    PELLAVO_BENCH_CLIP=$work/frames.mkv "$bench" \
        --benchmark_filter='^BM_RankCandidatesTwoPassTrellis/' --benchmark_format=json \
        >"$work/bench.json" 2>"$work/bench.err" || true
    python3 - "$work/bench.json" "$work/bench.err" <<'PY'
import json, sys
text = open(sys.argv[1]).read()
runs = json.loads(text)["benchmarks"] if text.strip() else []
if not runs:
    sys.exit("rank-vs-ffmpeg.sh: the benchmark did not run: " + open(sys.argv[2]).read())
if runs[0].get("error_occurred"):
    sys.exit("rank-vs-ffmpeg.sh: " + runs[0].get("error_message", "the benchmark failed"))
print("%.2f" % runs[0]["real_time"])
PY
}

# Seconds of a side: wall clock and CPU (user + system, every child's included) as bash's time
# keyword gives them, into the named file.
timed() { # file command...
    local file=$1 TIMEFORMAT='%R %U %S'
    shift
    { time "$@" >"$file.out"; } 2>"$file"
}

echo "rank vs the ffmpeg command line: 5 candidates, $frames frames 720x576, two-pass at" \
    "${bitrates[*]} with ${options[*]}; frames from ${clip:-a noisy test picture} at ${start} s"
echo "(rank's wall clock is the benchmark's; its CPU time includes reading the frames once)"
for ((run = 1; run <= runs; ++run)); do
    timed "$work/rank.time" rank_side
    timed "$work/ffmpeg.time" ffmpeg_side
    python3 - "$run" "$(cat "$work/rank.time.out")" "$(cat "$work/rank.time")" \
        "$(cat "$work/ffmpeg.time")" <<'PY' | tee -a "$work/ratios"
import sys
run, rank_wall = sys.argv[1], float(sys.argv[2])
_, rank_user, rank_sys = map(float, sys.argv[3].split())
ffmpeg_wall, ffmpeg_user, ffmpeg_sys = map(float, sys.argv[4].split())
rank_cpu, ffmpeg_cpu = rank_user + rank_sys, ffmpeg_user + ffmpeg_sys
print(f"run {run}: wall rank {rank_wall:.1f} s, ffmpeg {ffmpeg_wall:.1f} s, ratio "
      f"{rank_wall / ffmpeg_wall:.2f}; CPU rank {rank_cpu:.1f} s, ffmpeg {ffmpeg_cpu:.1f} s, "
      f"ratio {rank_cpu / ffmpeg_cpu:.2f}")
PY
done
