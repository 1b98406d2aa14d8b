#!/bin/bash
# Interoperability with the real encoders: a pair whose 128 values all differ goes out through
# `pellavo-cli convert` in each encoder's own form, the encoder makes a few 64 x 64 frames with
# it, and `pellavo-cli extract` must find exactly that pair in the stream. The MPEG-2 streams
# are also read by ffmpeg's own trace_headers bitstream filter, which must see the same values.
#
#   tests/interop/encoders.sh [path to pellavo-cli]
#
# Beyond that: x264's standard matrices (--cqm jvt) read as H.264's default lists, x264 to
# pellavo-cli to x264 gives the same stream, hand-written mpeg2enc files are read as mpeg2enc
# reads them, or refused where mpeg2enc ignores them, the lines of `pellavo-cli ffmpeg-args
# --codec` encode with the pair (libx264, libx265, mpeg4), and x265's scaling list files go
# through the x265 program and ffmpeg's libx265 and come back, a hand-written one in HM's layout
# read as x265 reads it, and the faults x265 has with values pellavo-cli refuses are shown.
#
# What the encoders carry, and so what the pair may hold:
# - every encoder here takes values 1..255; ffmpeg crashes on a 0 and corrupts its stream
#   above 255, x264 refuses 0 and 256, and an MPEG-4 list would end early at a 0;
# - the intra DC entry is written to the stream as given (no encoder uses it), except by
#   libxvid, which always writes 8; the editor holds it at 8 and the exports write the 8 the
#   grid shows, so the pair here has 8 there;
# - x264 sends the 8x8 lists only with High profile and the 8x8 transform (--8x8dct);
# - x265 and libx265 send every list, predicting those equal to an earlier one.
#
# An encoder that is not installed is skipped with a message; scripts/dev.sh installs them all.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
cli=$(pellavo_cli "${1:-}")
skip_unless_installed ffmpeg

work=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-encoders-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The pair: intra 8 (DC), then 11..73; inter 80..143; row by row. As 128 raw bytes in pair.xcm.
values=(8 $(seq 11 73) $(seq 80 143))
((${#values[@]} == 128)) || fail "the test pair has ${#values[@]} values"
printf "$(printf '\\x%02x' "${values[@]}")" >pair.xcm
[ "$(stat -c %s pair.xcm)" = 128 ] || fail "pair.xcm is not 128 bytes"

ffmpeg -v error -f lavfi -i testsrc=size=64x64:rate=25 -frames:v 4 -pix_fmt yuv420p frames.y4m

"$cli" convert pair.xcm options.txt --to ffmpeg || fail "convert to ffmpeg options"
"$cli" convert pair.xcm pair.mpeg2enc --to mpeg2enc || fail "convert to an mpeg2enc file"
"$cli" convert pair.xcm pair.cfg || fail "convert to an x264 CQM file"
read -ra options <options.txt

# The stream must give back exactly pair.xcm.
check() { # encoder name, video file
    "$cli" extract "$2" -o "$1.xcm" || fail "$1: extract from $2"
    cmp -s pair.xcm "$1.xcm" || {
        "$cli" extract "$2" >&2 || true
        fail "$1: the stream holds another pair"
    }
    echo "ok: $1"
}

# ffmpeg's own reading of an MPEG-2 sequence header: the matrices arrive in zigzag order.
trace_check() { # encoder name, video file
    local zigzag="0 1 8 16 9 2 3 10 17 24 32 25 18 11 4 5 12 19 26 33 40 48 41 34 27 20 13 6 7 14
        21 28 35 42 49 56 57 50 43 36 29 22 15 23 30 37 44 51 58 59 52 45 38 31 39 46 53 60 61
        54 47 55 62 63"
    local traced
    traced=$(ffmpeg -v trace -i "$2" -c copy -bsf:v trace_headers -f null - 2>&1 |
        awk -v zigzag="$zigzag" '
            BEGIN { split(zigzag, zz, " ") }
            /[^_]intra_quantiser_matrix\[/ && !intraDone {
                match($0, /\[[0-9]+\]/); k = substr($0, RSTART + 1, RLENGTH - 2)
                intra[zz[k + 1]] = $NF; if (k == 63) intraDone = 1 }
            /non_intra_quantiser_matrix\[/ && !interDone {
                match($0, /\[[0-9]+\]/); k = substr($0, RSTART + 1, RLENGTH - 2)
                inter[zz[k + 1]] = $NF; if (k == 63) interDone = 1 }
            END { for (i = 0; i < 64; i++) printf "%s ", intra[i]
                  for (i = 0; i < 64; i++) printf "%s ", inter[i] }')
    [ "$traced" = "${values[*]} " ] || fail "$1: trace_headers reads other matrices: $traced"
    echo "ok: $1 (trace_headers)"
}

for codec in mpeg1video mpeg2video; do
    ffmpeg -v error -i frames.y4m -c:v "$codec" "${options[@]}" "$codec.mpg"
    check "ffmpeg $codec" "$codec.mpg"
done
trace_check "ffmpeg mpeg2video" mpeg2video.mpg
ffmpeg -v error -i frames.y4m -c:v mpeg4 -mpeg_quant 1 "${options[@]}" mpeg4.avi
check "ffmpeg mpeg4" mpeg4.avi
if [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *" libxvid "* ]]; then
    ffmpeg -v error -i frames.y4m -c:v libxvid "${options[@]}" xvid.avi
    check "ffmpeg libxvid" xvid.avi
fi

# Hand-written mpeg2enc files: what mpeg2enc puts in its stream must be what pellavo-cli reads
# from the file, and a file mpeg2enc ignores (it then encodes with its defaults) is refused.
mpeg2enc_files() {
    local rows
    rows=$(grep -v '^#' pair.mpeg2enc)
    sed 's/$/,99/' <<<"$rows" >nine.mpeg2enc                   # a ninth value, ignored
    sed 's/$/ # trailing comment/' <<<"$rows" >comment.mpeg2enc # read up to the comment
    { echo "# for mpeg2enc"; head -8 <<<"$rows"; echo; tail -8 <<<"$rows"; } |
        sed 's/$/\r/' >crlf.mpeg2enc # the empty line is a CR to mpeg2enc
    for name in nine comment; do
        mpeg2enc -v 0 -f 8 -K file=$name.mpeg2enc -o $name.m2v <frames.y4m
        "$cli" convert $name.mpeg2enc $name.xcm --from mpeg2enc || fail "mpeg2enc: $name refused"
        "$cli" extract $name.m2v -o $name-stream.xcm || fail "mpeg2enc: extract from $name.m2v"
        cmp -s pair.xcm $name-stream.xcm || fail "mpeg2enc did not read $name.mpeg2enc as the pair"
        cmp -s pair.xcm $name.xcm || fail "pellavo-cli did not read $name.mpeg2enc as mpeg2enc does"
        echo "ok: mpeg2enc file with $name"
    done
    mpeg2enc -v 0 -f 8 -K file=crlf.mpeg2enc -o crlf.m2v <frames.y4m 2>/dev/null
    "$cli" extract crlf.m2v | grep -q "the standard's defaults apply" ||
        fail "mpeg2enc took crlf.mpeg2enc, which it should ignore"
    if "$cli" convert crlf.mpeg2enc crlf.xcm --from mpeg2enc 2>/dev/null ||
        "$cli" convert crlf.mpeg2enc crlf.xcm 2>/dev/null; then
        fail "pellavo-cli read crlf.mpeg2enc, which mpeg2enc ignores"
    fi
    echo "ok: mpeg2enc file with CR LF and an empty line (ignored by both)"
}

if command -v mpeg2enc >/dev/null 2>&1; then
    mpeg2enc -v 0 -f 8 -K file=pair.mpeg2enc -o mpeg2enc.m2v <frames.y4m
    check mpeg2enc mpeg2enc.m2v
    trace_check mpeg2enc mpeg2enc.m2v
    mpeg2enc_files
else
    echo "skipped: mpeg2enc is not installed"
fi

# The 16 values at rows and columns 0, 2, 4, 6 of 64 values given row by row.
quarter() {
    local values=("$@") r c
    for r in 0 2 4 6; do for c in 0 2 4 6; do echo "${values[8 * r + c]}"; done; done
}

x264_encode() { # CQM file, output
    x264 --quiet --profile high --8x8dct --cqmfile "$1" -o "$2" frames.y4m 2>/dev/null
}

# x264's standard matrices: the picture parameter set says "matrices" and sends no 8x8 list, so
# H.264's fall-back rule gives Default_8x8_Intra and Default_8x8_Inter (table 7-4, scan order).
x264_jvt() {
    local intra_scan=(6 10 10 13 11 13 16 16 16 16 18 18 18 18 18 23 23 23 23 23 23 25 25 25 25
        25 25 25 27 27 27 27 27 27 27 27 29 29 29 29 29 29 29 31 31 31 31 31 31 33 33 33 33 33
        36 36 36 36 38 38 38 40 40 42)
    local inter_scan=(9 13 13 15 13 15 17 17 17 17 19 19 19 19 19 21 21 21 21 21 21 22 22 22 22
        22 22 22 24 24 24 24 24 24 24 24 25 25 25 25 25 25 25 27 27 27 27 27 27 28 28 28 28 28
        30 30 30 30 32 32 32 33 33 35)
    local zigzag=(0 1 8 16 9 2 3 10 17 24 32 25 18 11 4 5 12 19 26 33 40 48 41 34 27 20 13 6 7
        14 21 28 35 42 49 56 57 50 43 36 29 22 15 23 30 37 44 51 58 59 52 45 38 31 39 46 53 60
        61 54 47 55 62 63)
    local natural=() k
    for k in "${!zigzag[@]}"; do
        natural[${zigzag[k]}]=${intra_scan[k]}
        natural[$((64 + zigzag[k]))]=${inter_scan[k]}
    done
    printf "$(printf '\\x%02x' "${natural[@]}")" >jvt-expected.xcm
    x264 --quiet --profile high --8x8dct --cqm jvt -o jvt.264 frames.y4m 2>/dev/null
    "$cli" extract jvt.264 -o jvt.xcm || fail "x264 --cqm jvt: extract"
    cmp -s jvt-expected.xcm jvt.xcm || fail "x264 --cqm jvt: not H.264's default lists"
    echo "ok: x264 --cqm jvt"
}

# x264 -> pellavo-cli -> x264 is the identity, the intra list's DC entry (H.264 weights the DC
# with it) included: a CQM file read and written again, and the pair read out of x264's stream
# and written as a CQM file, make x264 encode exactly the same stream.
x264_identity() {
    # The 4x4 lists the pair makes (its 8x8 values at even rows and columns), so that the file
    # holds nothing the pair does not keep.
    local intra=(6 $(seq 11 73)) inter=($(seq 80 143))
    {
        echo "INTRA4X4_LUMA"; quarter "${intra[@]}"; echo "INTER4X4_LUMA"; quarter "${inter[@]}"
        echo "INTRA4X4_CHROMA"; quarter "${intra[@]}"; echo "INTER4X4_CHROMA"; quarter "${inter[@]}"
        echo "INTRA8X8_LUMA"; printf '%s\n' "${intra[@]}"; echo "INTER8X8_LUMA"; seq 80 143
    } >own.cfg
    x264_encode own.cfg own.264
    "$cli" convert own.cfg own.xcm || fail "x264 identity: read own.cfg"
    "$cli" convert own.xcm again.cfg || fail "x264 identity: write again.cfg"
    x264_encode again.cfg again.264
    cmp -s own.264 again.264 || fail "x264 identity: x264 encodes the written file differently"
    "$cli" extract own.264 -o stream.cfg || fail "x264 identity: extract"
    x264_encode stream.cfg stream.264
    cmp -s own.264 stream.264 || fail "x264 identity: the stream's pair encodes differently"
    echo "ok: x264 -> pellavo-cli -> x264 is the identity"
}

# ffmpeg's libx264 with the line pellavo-cli prints: the lists themselves in -x264opts, for a
# pair file whose name holds "flat" and "jvt" (x264 takes cqm=PATH for its presets then), and
# High profile where main was asked for. -x264opts fails on a bad list, where -x264-params
# would log an error and encode with other matrices.
x264_lines() {
    cp pair.xcm flat-jvt.xcm
    local line warnings
    line=$("$cli" ffmpeg-args flat-jvt.xcm --codec libx264 --profile main 2>warnings.txt)
    grep -q "would be overridden" warnings.txt || fail "libx264: no warning for -profile:v main"
    ffmpeg -v error -i frames.y4m $line -y libx264.mp4 || fail "libx264: the line does not encode"
    check "ffmpeg libx264 (ffmpeg-args --codec libx264)" libx264.mp4
    [ "$(ffprobe -v error -show_entries stream=profile -of csv=p=0 libx264.mp4)" = High ] ||
        fail "libx264: not a High profile stream"
    if ffmpeg -v quiet -i frames.y4m -c:v libx264 -x264opts "cqm8i=$(seq -s, 1 63)" \
        -f null - 2>/dev/null; then
        fail "libx264: -x264opts took a list of 63 values"
    fi
    echo "ok: libx264 lines (lists, not a path; High profile said; a bad list fails)"
}

if command -v x264 >/dev/null 2>&1; then
    x264 --quiet --profile high --8x8dct --cqmfile pair.cfg -o x264.264 frames.y4m 2>/dev/null
    check x264 x264.264
    ffmpeg -v error -i x264.264 -c copy x264.mp4 # the lists in the MP4's decoder configuration
    check "x264 in MP4" x264.mp4
    x264_jvt
    x264_identity
    x264_lines
else
    echo "skipped: x264 is not installed"
fi

# x265: the pair's scaling list file through the x265 program and through ffmpeg's libx265.
x265_encode() { # scaling list file, output
    x265 --log-level none --no-progress --input frames.y4m --scaling-list "$1" -o "$2"
}

# x265 ends without a stream (it stops, crashes or hangs) on the file; the shell's word on a
# crash is not shown.
x265_refuses() {
    timeout 10 x265 --log-level none --no-progress --input frames.y4m --scaling-list "$1" \
        -o "$1.hevc" >/dev/null 2>&1 &
    { ! wait $!; } 2>/dev/null
}

# A file written by hand in HM's layout, not as pellavo-cli writes it: trailing commas, a value
# on a list's own line (x265 reads from the next line), chroma lists and DC values of their
# own, no 32x32 chroma lists. pellavo-cli reads the 8x8 luma lists x265 uses, and the stream
# gives them back. The same file with two lists swapped, which x265 reads in a fixed order, is
# refused by both.
x265_hand_written() {
    local intra=(8 $(seq 11 73)) inter=($(seq 80 143)) size kind component values
    for size in 4X4 8X8 16X16 32X32; do
        for kind in INTRA INTER; do
            [ $kind = INTRA ] && values=("${intra[@]}") || values=("${inter[@]}")
            for component in LUMA CHROMAU CHROMAV; do
                [ $size = 32X32 ] && [ $component != LUMA ] && continue
                echo "$kind${size}_$component = 99"
                if [ $size = 4X4 ]; then
                    printf '%s,%s,%s,%s,\n' $(seq 20 35)
                elif [ $component = LUMA ]; then
                    printf '%s,%s,%s,%s,%s,%s,%s,%s,\n' "${values[@]}"
                else
                    printf '%s,%s,%s,%s,%s,%s,%s,%s,\n' $(seq 100 163)
                fi
                case $size in 16X16 | 32X32) printf '%s\n%s\n' "$kind${size}_${component}_DC =" 40 ;; esac
            done
        done
    done >hm.txt
    "$cli" convert hm.txt hm.xcm --from x265 2>hm-notes.txt || fail "x265: hm.txt refused"
    cmp -s pair.xcm hm.xcm || fail "x265: hm.txt not read as x265 reads it"
    grep -q "dropped INTRA4X4_LUMA" hm-notes.txt || fail "x265: the 4x4 lists are not named"
    grep -q "DC values that differ" hm-notes.txt || fail "x265: the DC values are not named"
    x265_encode hm.txt hm.hevc
    check "x265 with a hand-written HM file" hm.hevc
    # INTRA8X8_LUMA moved to the end: x265 finds it there, then no INTRA8X8_CHROMAU below.
    awk '/^INTRA8X8_LUMA/ { held = 1 } /^INTRA8X8_CHROMAU/ { held = 0 }
         held { kept = kept $0 "\n"; next } { print } END { printf "%s", kept }' \
        hm.txt >swapped.txt
    "$cli" convert swapped.txt swapped.xcm --from x265 2>/dev/null &&
        fail "x265: a file out of x265's order was read"
    x265_refuses swapped.txt || fail "x265 read a file out of its order"
    echo "ok: x265 file out of x265's order (refused by both)"
}

# What pellavo-cli refuses: a value above 255 x265 quantises with but writes modulo 256, a 0
# kills it, a missing list stops it.
x265_faults() {
    # 336 is 80 modulo 256: the stream says 80, the value of the pair, where x265 quantised
    # with 336.
    sed '/^INTER8X8_LUMA =$/{n;s/^80,/336,/}' pair.x265 >big.x265
    "$cli" convert big.x265 big.xcm 2>/dev/null && fail "x265: 336 was read"
    x265_encode big.x265 big.hevc
    "$cli" extract big.hevc -o big-stream.xcm || fail "x265: extract from big.hevc"
    cmp -s pair.xcm big-stream.xcm || fail "x265 does not write 336 as 80"
    sed '/^INTER8X8_LUMA =$/{n;s/^80,/0,/}' pair.x265 >zero.x265
    "$cli" convert zero.x265 zero.xcm 2>/dev/null && fail "x265: 0 was read"
    x265_refuses zero.x265 || fail "x265 encoded with a 0 in its list"
    grep -v "INTRA16X16_CHROMAV =" pair.x265 >missing.x265
    "$cli" convert missing.x265 missing.xcm 2>/dev/null && fail "x265: a missing list was read"
    x265_refuses missing.x265 || fail "x265 encoded without a list"
    echo "ok: x265's faults (336 written as 80, 0, a missing list) are refused"
}

if command -v x265 >/dev/null 2>&1; then
    "$cli" convert pair.xcm pair.x265 --to x265 || fail "convert to an x265 file"
    x265_encode pair.x265 x265.hevc
    check x265 x265.hevc
    ffmpeg -v error -r 25 -i x265.hevc -c copy x265.mp4
    check "x265 in MP4" x265.mp4
    ffmpeg -v error -i x265.mp4 -c copy x265.ts
    check "x265 in TS" x265.ts
    x265_hand_written
    x265_faults
else
    echo "skipped: x265 is not installed"
fi

# ffmpeg's libx265 with the line pellavo-cli prints; the file named "default" (x265's name for
# its default lists) is given as ./default.
if [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *" libx265 "* ]]; then
    line=$("$cli" ffmpeg-args pair.xcm --codec libx265 -o default)
    [[ $line == *"scaling-list=./default" ]] || fail "libx265: the line names $line"
    ffmpeg -v error -i frames.y4m $line -y libx265.mkv 2>libx265.log ||
        fail "libx265: the line does not encode: $(grep -i error libx265.log)"
    check "ffmpeg libx265 (ffmpeg-args --codec libx265) in Matroska" libx265.mkv
fi

# mpeg4 with the line pellavo-cli prints (-mpeg_quant 1).
ffmpeg -v error -i frames.y4m $("$cli" ffmpeg-args pair.xcm --codec mpeg4) -y mpeg4-line.avi
check "ffmpeg mpeg4 (ffmpeg-args --codec mpeg4)" mpeg4-line.avi

echo "passed"
