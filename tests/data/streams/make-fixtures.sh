#!/bin/bash
# Remakes the small video fixtures of the stream matrix tests with the encoders of Debian 12
# (ffmpeg, mpeg2enc, x264, x265). Pair A: intra 10..73, inter 80..143 row by row; pair B: intra
# 203..140, inter 70..7. Each fixture is two or three 64 x 64 frames.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

list() { seq "$1" "$2" "$3" | paste -sd, -; }
a_intra=$(list 10 1 73) a_inter=$(list 80 1 143)
b_intra=$(list 203 -1 140) b_inter=$(list 70 -1 7)
ff() { ffmpeg -v error -y "$@"; }
source=(-f lavfi -i testsrc=size=64x64:rate=25)

ff "${source[@]}" -frames:v 2 -c:v mpeg2video -intra_matrix "$a_intra" -inter_matrix "$a_inter" mpeg2-a.m2v
ff "${source[@]}" -frames:v 1 -c:v mpeg2video -intra_matrix "$b_intra" -inter_matrix "$b_inter" "$work/b.m2v"
cat mpeg2-a.m2v "$work/b.m2v" mpeg2-a.m2v >mpeg2-a-b-a.m2v
ff "${source[@]}" -frames:v 2 -c:v mpeg1video mpeg1-defaults.m1v
ff "${source[@]}" -frames:v 2 -c:v mpeg2video -intra_matrix "$a_intra" -inter_matrix "$a_inter" -f mpegts mpeg2-a.ts
ff "${source[@]}" -frames:v 2 -c:v mpeg2video -intra_matrix "$a_intra" -inter_matrix "$a_inter" -f vob mpeg2-a.mpg
ff "${source[@]}" -frames:v 2 -c:v mpeg4 -mpeg_quant 1 -intra_matrix "$a_intra" -inter_matrix "$a_inter" mpeg4-a.m4v
# xvid writes its own intra DC of 8 in place of the 10 it is given.
ff "${source[@]}" -frames:v 2 -c:v libxvid -intra_matrix "$a_intra" -inter_matrix "$a_inter" -f m4v mpeg4-xvid.m4v
ff -r 25 -i mpeg4-a.m4v -c copy mpeg4-a.avi
ff -r 25 -i mpeg4-a.m4v -c copy mpeg4-a.mp4
ff "${source[@]}" -frames:v 2 -c:v mpeg4 mpeg4-h263.m4v

ff "${source[@]}" -frames:v 2 -pix_fmt yuv420p "$work/in.y4m"
rows() { echo "$1" | awk -F, '{ for (i = 1; i <= 64; i++) printf "%s%s", $i, (i % 8 ? "," : "\n") }'; }
{ rows "$a_intra"; rows "$a_inter"; } >"$work/a.mpeg2enc"
mpeg2enc -v 0 -f 8 -K file="$work/a.mpeg2enc" -o mpeg2enc-a.m2v <"$work/in.y4m"
{ echo "INTRA8X8_LUMA = $a_intra"; echo "INTER8X8_LUMA = $a_inter"; } >"$work/a.cfg"
x264 --quiet --profile high --8x8dct --cqmfile "$work/a.cfg" -o h264-a.264 "$work/in.y4m" 2>/dev/null
ff -r 25 -i h264-a.264 -c copy h264-a.mp4
ff -i h264-a.mp4 -c copy h264-a.mkv
x264 --quiet --profile high --8x8dct -o h264-flat.264 "$work/in.y4m" 2>/dev/null
ff "${source[@]}" -frames:v 1 -c:v mjpeg -f matroska mjpeg.mkv

# x265's scaling list file: pair A's lists for every size and component (4x4: the first 16
# values), DC values its (0,0) ones.
for size in 4X4 8X8 16X16 32X32; do
    for kind in INTRA INTER; do
        [ $kind = INTRA ] && values=$a_intra || values=$a_inter
        for component in LUMA CHROMAU CHROMAV; do
            echo "$kind${size}_$component ="
            if [ $size = 4X4 ]; then echo "$values" | cut -d, -f1-16; else rows "$values"; fi
            case $size in 16X16 | 32X32) printf '%s\n%s\n' "$kind${size}_${component}_DC =" "${values%%,*}" ;; esac
        done
    done
done >"$work/a.x265"
x265 --log-level none --no-progress --input "$work/in.y4m" --scaling-list "$work/a.x265" -o hevc-a.hevc
ff -r 25 -i hevc-a.hevc -c copy hevc-a.mp4
ff -i hevc-a.mp4 -c copy hevc-a.mkv
ff -i hevc-a.mp4 -c copy hevc-a.ts
x265 --log-level none --no-progress --input "$work/in.y4m" --scaling-list default -o hevc-defaults.hevc
