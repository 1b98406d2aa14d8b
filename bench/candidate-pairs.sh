#!/bin/bash
# The built-in candidates as the ffmpeg command line's matrix options, one file each, named as
# rank names them, written into OUT_DIR: mpeg2enc's kvcd, tmpgenc and hi-res read back from its
# streams by pellavo-cli extract (so that they come from mpeg2enc, not from pellavo's own
# tables), flat 16 and the MPEG-2 defaults written out here. Needs ffmpeg and mpeg2enc.
#
#   bench/candidate-pairs.sh PELLAVO_CLI OUT_DIR
set -euo pipefail

cli=$1
out=$2
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-candidates-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=176x144:rate=25" -frames:v 2 \
    -pix_fmt yuv420p "$scratch/small.y4m"
for name in kvcd tmpgenc hi-res; do
    mpeg2enc -v 0 -f 3 -b 4000 -K $name -o "$scratch/$name.m2v" <"$scratch/small.y4m"
    "$cli" extract "$scratch/$name.m2v" -o "$scratch/$name.xcm" >/dev/null
    "$cli" ffmpeg-args "$scratch/$name.xcm" >"$out/$name"
done
python3 - "$out" <<'PY'
import os, sys
default_intra = [8, 16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                 19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83]
line = lambda intra, inter: "-intra_matrix %s -inter_matrix %s\n" % (
    ",".join(map(str, intra)), ",".join(map(str, inter)))
open(os.path.join(sys.argv[1], "mpeg2-default"), "w").write(line(default_intra, [16] * 64))
open(os.path.join(sys.argv[1], "flat16"), "w").write(line([8] + [16] * 63, [16] * 64))
PY
