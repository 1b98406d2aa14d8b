#!/bin/bash
# A designed pair checked from outside: the ffmpeg command line encodes FRAMES frames of CLIP from
# START seconds (frames design never saw) in two passes at each bitrate of RATES with OPTIONS, with
# the designed pair, the built-in candidates and, given LEVELS ("39/13", intra/inter), the flat
# pair at those levels; ffmpeg's psnr and ssim filters measure; bd-table.py gives every pair's
# BD-rate against REFERENCE (the best candidate as design named it), the points the rate control
# could not reach left out. The curves go to
# OUT_DIR/outside.json, the BD-rates to standard output. Not run by CI.
#
#   scripts/verify/check-pair.sh PELLAVO_CLI CLIP PAIR REFERENCE RATES START OUT_DIR \
#       [--options "-trellis 1 -mbd rd"] [--frames 48] [--levels I/P]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=$1 clip=$2 pair=$3 reference=$4 rates=$5 start=$6 out=$7
shift 7
options="-trellis 1 -mbd rd"
frames=48
levels=
while (($#)); do
    case $1 in
    --options) options=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --levels) levels=$2; shift 2 ;;
    *) echo "check-pair.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

mkdir -p "$out/pairs"
"$here/../../bench/candidate-pairs.sh" "$cli" "$out/pairs"
"$cli" ffmpeg-args "$pair" >"$out/pairs/designed"
if [[ -n $levels ]]; then
    python3 - "${levels%/*}" "${levels#*/}" >"$out/pairs/flat-at-levels" <<'PY'
import sys
intra, inter = int(sys.argv[1]), int(sys.argv[2])
print("-intra_matrix %s -inter_matrix %s" % (",".join(map(str, [8] + [intra] * 63)),
                                             ",".join(map(str, [inter] * 64))))
PY
fi
named=()
for file in "$out"/pairs/*; do
    named+=("$(basename "$file")=$file")
done
TMPDIR=${TMPDIR:-/tmp} python3 "$here/outside.py" "$clip" "$start" "$frames" "$rates" "$options" \
    "${named[@]}" >"$out/outside.json"
python3 "$here/bd-table.py" "$out/outside.json" "$reference" "$rates" "$frames"
