#!/bin/bash
# Two clips for checking a designed pair from outside, 12 s of 720 x 576 at 25 fps, lossless
# (FFV1), written into OUT_DIR (default: the current folder):
#   grainsky.mkv  film-like grain (luma, changing every frame, softened to grains of a pixel or
#                 two) over slowly moving smooth radial gradients;
#   softzoom.mkv  a slow fractal zoom blurred soft, so that its finest frequencies carry little
#                 of what SSIM sees.
# Not run by CI.
#
#   scripts/verify/make-clips.sh [OUT_DIR]
set -euo pipefail

out=${1:-.}
mkdir -p "$out"
make_clip() { # name filtergraph
    nice ffmpeg -nostdin -v error -y -f lavfi -i "$2" -t 12 -r 25 -pix_fmt yuv420p -c:v ffv1 \
        "$out/$1.mkv"
}
make_clip grainsky "gradients=s=720x576:rate=25:speed=0.02:type=radial:nb_colors=4:\
c0=0x203040:c1=0xc08050:c2=0x406080:c3=0xe0d0a0,format=yuv420p,noise=c0s=14:c0f=t+u,\
gblur=sigma=0.6"
make_clip softzoom "mandelbrot=s=720x576:rate=25:start_scale=0.8:end_scale=0.05:\
start_x=-0.743643887037158704752191506114774:start_y=-0.131825904205311970493132056385139,\
gblur=sigma=2.5,format=yuv420p"
