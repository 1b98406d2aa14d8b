#!/usr/bin/env bash
# Fails on an include that crosses a wall of the house (the README's Architecture): a room of
# src/ may include only the rooms its line names; Qt stays out of core, media and registry,
# FFmpeg out of everything but media. Prints each crossing as FILE:LINE: and what it includes.
#
#   scripts/check-walls.sh [source root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root/src"

# The rooms each room may include, besides itself.
declare -A allowed=(
    [core]=""
    [media]="core"
    [registry]="core"
    [paint]="core"
    [platform]="core"
    [document]="core"
    [widgets]="core media platform document"
    [view]="core media paint platform document widgets registry"
    [newdlg]="core media paint platform document widgets registry"
    [exchange]="core media paint platform document widgets registry"
    [preview]="core media paint platform document widgets registry"
    [footage]="core media paint platform document widgets registry"
    [app]="core media registry paint platform document widgets view newdlg exchange preview footage"
    [cli]="core media registry paint"
)
# Rooms whose code is plain C++ or FFmpeg: no Qt header.
no_qt="core media registry"
# Rooms of Qt's core module and its undo stack alone (which Qt 6 keeps in its GUI module): no
# other header of the GUI or widgets modules. Checked where Qt's headers can be found.
qt_core_only="document"
qt_core_headers=$({ qmake6 -query QT_INSTALL_HEADERS || qmake -query QT_INSTALL_HEADERS; } \
    2>/dev/null | head -n1)/QtCore
qt_core_header() { # name
    [ "$1" = QUndoStack ] || [ "$1" = QUndoCommand ] || [ ! -d "$qt_core_headers" ] ||
        [ -e "$qt_core_headers/$1" ] || [[ $1 == QtCore/* ]]
}

crossings=0
cross() { # file:line, text
    echo "$1: $2" >&2
    crossings=$((crossings + 1))
}

for dir in */; do
    room=${dir%/}
    if [ -z "${allowed[$room]+set}" ]; then
        cross "src/$room" "a folder that is no room of the house"
        continue
    fi
    while IFS=: read -r file line text; do
        [[ $text =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
        included=${BASH_REMATCH[1]}
        case "$included" in
        libav*/* | libsw*/* | libpostproc/*)
            [ "$room" = media ] || cross "src/$file:$line" "FFmpeg's $included outside src/media"
            continue
            ;;
        Q* | Qt*/*)
            if [[ " $no_qt " == *" $room "* ]]; then
                cross "src/$file:$line" "Qt's $included in src/$room"
            elif [[ " $qt_core_only " == *" $room "* ]] && ! qt_core_header "$included"; then
                cross "src/$file:$line" "Qt's $included in src/$room, which has Qt's core alone"
            fi
            continue
            ;;
        */*) ;;
        *) continue ;; # the standard library, the system, or a file beside it
        esac
        target=${included%%/*}
        [ -d "$target" ] || continue # a system header in a folder of its own
        [ "$target" = "$room" ] && continue
        if [[ " ${allowed[$room]} " != *" $target "* ]]; then
            cross "src/$file:$line" \
                "src/$room includes $included (src/$room may include: ${allowed[$room]:-nothing})"
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$room" || true)
done

# The core's own rooms, bottom up: each may include only the rooms of the core its line names.
declare -A core_allowed=(
    [text]=""
    [model]=""
    [io]="text"
    [streams]="model"
    [formats]="text model io streams"
    [stores]="text model io formats"
    [rd]="model"
)
for file in core/*; do
    [ -d "$file" ] || cross "src/$file" "a file of the core outside its rooms"
done
for dir in core/*/; do
    sub=$(basename "$dir")
    if [ -z "${core_allowed[$sub]+set}" ]; then
        cross "src/core/$sub" "a folder that is no room of the core"
        continue
    fi
    while IFS=: read -r file line text; do
        [[ $text =~ include[[:space:]]*\"core/([^/\"]+)/ ]] || continue
        target=${BASH_REMATCH[1]}
        [ "$target" = "$sub" ] && continue
        if [[ " ${core_allowed[$sub]} " != *" $target "* ]]; then
            cross "src/$file:$line" "src/core/$sub includes core/$target (src/core/$sub may \
include: ${core_allowed[$sub]:-nothing of the core})"
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$dir" || true)
done

# The editor's gate to the media layer, the list of calls it forwards and the media code it
# compiles besides (CMakeLists.txt) are built without FFmpeg: none includes an FFmpeg header, nor
# a header of src/media that brings one in.
declare -A ffmpeg_bearing=()
grown=1
while ((grown)); do
    grown=0
    for header in media/*.h; do
        [ -n "${ffmpeg_bearing[$header]+set}" ] && continue
        while IFS= read -r text; do
            [[ $text =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
            included=${BASH_REMATCH[1]}
            if [[ $included == libav*/* || $included == libsw*/* ]] ||
                [ -n "${ffmpeg_bearing[$included]+set}" ]; then
                ffmpeg_bearing[$header]=1
                grown=1
                break
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$header" || true)
    done
done
for file in media/MediaGate.* media/MediaCalls.h media/AnyPairFile.*; do
    [ -e "$file" ] || continue
    while IFS=: read -r line text; do
        [[ $text =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
        included=${BASH_REMATCH[1]}
        if [[ $included == libav*/* || $included == libsw*/* ]] ||
            [ -n "${ffmpeg_bearing[$included]+set}" ]; then
            cross "src/$file:$line" "the media gate includes $included, which brings in FFmpeg"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

if ((crossings)); then
    echo "FAILED: $crossings include(s) cross a wall of the house" >&2
    exit 1
fi
echo "walls: every include stays within its room's rules"
