#!/bin/bash
# mpeg2enc as a judge: `pellavo-cli rank --judge mpeg2enc` runs the real mpeg2enc on the clip
# with each judged pair in its matrix file. Here mpeg2enc is run again by hand with its own
# built-in matrices of the same name (-K kvcd, -K hi-res, ...) or a file written here, and
# its streams measured by ffmpeg's psnr filter: the luma PSNR must be the same to 0.01 dB, the
# bits the same but for the matrices in the sequence header (a matrix file loads both, a
# built-in name only those that differ from the defaults: 512 bits each). Without mpeg2enc on the PATH the judge is refused up front.
#
#   tests/interop/mpeg2enc-judge.sh [path to pellavo-cli]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
cli=$(pellavo_cli "${1:-}")
skip_unless_installed ffmpeg mpeg2enc

work=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-judge-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Twelve noisy frames, lossless; the same frames as raw pictures behind the y4m header the
# judge sends.
ffmpeg -v error -f lavfi -i "testsrc2=size=176x144:rate=25,noise=alls=12:allf=t" -frames:v 12 \
    -pix_fmt yuv420p -c:v ffv1 clip.mkv
ffmpeg -v error -i clip.mkv -f rawvideo -pix_fmt yuv420p clip.yuv
{
    printf 'YUV4MPEG2 W176 H144 F25:1 Ip A1:1 C420jpeg\n'
    for ((f = 0; f < 12; ++f)); do
        printf 'FRAME\n'
        dd if=clip.yuv bs=38016 skip=$f count=1 status=none
    done
} >clip.y4m

"$cli" rank clip.mkv --frames 12 --start 0 --rate q:3,6,12 --judge mpeg2enc >rank.txt ||
    fail "rank --judge mpeg2enc: $(cat rank.txt)"
grep -q "^Judged by mpeg2enc on all the frames: mpeg2enc -f 3 (generic MPEG-2)" rank.txt ||
    fail "no judgement printed: $(cat rank.txt)"

# The rows of the judged table: pair, scale, mpeg2enc's bits and PSNR.
rows=$(awk '/^Judged by mpeg2enc/ { table = 1; next }
            table && /^pair / { rows = 1; next }
            rows && / against / { exit }
            rows && NF >= 9 { name = $1; print name, $3, $4, $5; next }
            rows && NF == 8 { print name, $2, $3, $4 }' rank.txt)
[ "$(wc -l <<<"$rows")" = 6 ] || fail "the judged table has other rows: $rows"

# flat16 as an mpeg2enc file: intra DC 8, every other entry 16.
{
    printf '8'
    printf ',16%.0s' {1..7}
    printf '\n'
    for ((line = 1; line < 16; ++line)); do
        printf '16'
        printf ',16%.0s' {1..7}
        printf '\n'
    done
} >flat16.mpeg2enc

while read -r name scale bits psnr; do
    case $name in
    mpeg2-default) matrices=default ;;
    kvcd | tmpgenc | hi-res) matrices=$name ;;
    flat16) matrices=file=flat16.mpeg2enc ;;
    *) fail "no mpeg2enc matrices named like $name" ;;
    esac
    mpeg2enc -v 0 -f 3 -a 1 -I 0 -c -g 12 -G 12 -R 2 -K $matrices -q "$scale" -b 100000 -V 4000 \
        --no-constraints -o own.m2v <clip.y4m
    own=$(($(stat -c %s own.m2v) * 8))
    header=$((bits - own))
    ((header == 0 || header == 512 || header == 1024)) ||
        fail "$name at q $scale: the judge printed $bits bits, mpeg2enc spends $own"
    ffpsnr=$(ffmpeg -nostdin -v info -i own.m2v -i clip.y4m \
        -lavfi "[0]setpts=N/25/TB[a];[1]setpts=N/25/TB[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p')
    awk -v a="$psnr" -v b="$ffpsnr" 'BEGIN { d = a - b; exit !(d < 0.01 && d > -0.01) }' ||
        fail "$name at q $scale: the judge printed PSNR $psnr, ffmpeg's psnr filter $ffpsnr"
    echo "ok: $name at q $scale: $bits bits ($own with -K $matrices), PSNR $psnr (ffmpeg $ffpsnr)"
done <<<"$rows"

# Without mpeg2enc the judge is refused before any work.
if env PATH=/nonexistent "$cli" rank clip.mkv --judge mpeg2enc >missing.txt 2>&1; then
    fail "the judge ran without mpeg2enc"
fi
grep -q "judge mpeg2enc: mpeg2enc was not found on the PATH (it comes with mjpegtools)" \
    missing.txt || fail "a missing mpeg2enc is not named: $(cat missing.txt)"
echo "ok: a missing mpeg2enc is named"
