#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window with a pair open and the scan order window beside
# it, drawn under Xvfb, cut to the windows and reduced to 256 colours to stay small.
#   scripts/screenshot.sh [BUILD_DIR]   (needs xvfb-run, xdotool and ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
for tool in xvfb-run xdotool import convert identify; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The MPEG-2 default intra matrix and an inter matrix that rises towards high frequencies.
intra=(8 16 19 22 26 27 29 34 16 16 22 24 27 29 34 37 19 22 26 27 29 34 34 38
       22 22 26 27 29 34 37 40 22 26 27 29 32 35 40 48 26 27 29 32 35 40 48 58
       26 27 29 34 38 46 56 69 27 29 35 38 46 56 69 83)
for value in "${intra[@]}"; do printf "\\$(printf %03o "$value")"; done >"$scratch/film.xcm"
for row in {0..7}; do
    for column in {0..7}; do printf "\\$(printf %03o $((16 + 3 * row + 4 * column)))"; done
done >>"$scratch/film.xcm"

cat >"$scratch/shoot.sh" <<SHOOT
set -euo pipefail
"$build/pellavo" "$scratch/film.xcm" &
editor=\$!
window=\$(xdotool search --sync --onlyvisible --name '^Pellavo')
xdotool windowfocus --sync "\$window"
xdotool key F2
scan=\$(xdotool search --sync --onlyvisible --name '^Scan Order\$')
# No window manager places windows here: the scan order window goes beside the main window.
eval "\$(xdotool getwindowgeometry --shell "\$window")"
xdotool windowmove --sync "\$scan" \$((WIDTH + 8)) 0
xdotool windowmove --sync "\$window" 0 0
sleep 1
import -window root "$scratch/root.png"
kill "\$editor"
SHOOT
xvfb-run -a -s "-screen 0 1600x1024x24" bash "$scratch/shoot.sh"
convert "$scratch/root.png" -trim +repage "$scratch/trimmed.png"
read -r width height < <(identify -format '%w %h\n' "$scratch/trimmed.png")
# The empty screen around the windows in a quiet grey rather than black.
convert "$scratch/trimmed.png" -fill '#5f6b77' -draw "color $((width - 1)),$((height - 1)) floodfill" \
    -colors 256 "PNG8:docs/screenshot.png"
echo "screenshot.sh: wrote docs/screenshot.png ($(stat -c %s docs/screenshot.png) bytes)"
