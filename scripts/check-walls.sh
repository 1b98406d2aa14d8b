#!/usr/bin/env bash
# Fails on an include that crosses a wall of the house: every include of src/ is checked against
# the room's line of rooms.txt (the rooms its headers may use, and its sources besides, and the
# kind that keeps Qt and FFmpeg where they belong). Prints each crossing as FILE:LINE: and what it
# includes. The build keeps the same walls (cmake/Rooms.cmake); this also finds those behind a
# room that another room's headers show, and the table's own faults.
#
#   scripts/check-walls.sh [source root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root/src"

crossings=0
cross() { # where, text
    echo "$1: $2" >&2
    crossings=$((crossings + 1))
}

# The table: each room's kind, the rooms its headers may use and those its sources may use too.
declare -A kind=() headers_use=() sources_use=()
rooms=()
# Only the rooms (no libraries, which have "::") of a list, into $found.
rooms_of() {
    local word
    found=""
    for word in $1; do [[ $word == *::* ]] || found+=" $word"; done
}
# Whether a room is the given one or inside it ("core" holds core/text).
within() { [ "$1" = "$2" ] || [[ $1 == "$2"/* ]]; }
listed() { # room, list
    local entry
    for entry in $2; do within "$1" "$entry" && return 0; done
    return 1
}
while IFS='|' read -r room room_kind headers sources; do
    read -r room _ <<<"$room"
    [ -z "$room" ] || [[ $room == \#* ]] && continue
    rooms_of "$headers $sources"
    for used in $found; do
        known=0
        for earlier in "${rooms[@]}"; do within "$earlier" "$used" && known=1; done
        ((known)) || cross "rooms.txt" "$room uses $used, which is no room above its line"
    done
    rooms+=("$room")
    read -r kind[$room] _ <<<"$room_kind"
    rooms_of "$headers"
    headers_use[$room]=$found
    rooms_of "$sources"
    sources_use[$room]=$found
    case ${kind[$room]} in
    plain | ffmpeg | qt-core | qt-gui | qt) ;;
    *) cross "rooms.txt" "$room is of no known kind: ${kind[$room]}" ;;
    esac
done <../rooms.txt

# The room a path of src/ lies in, if any, into $found: the longest room that holds it.
room_of() { # path below src/
    local candidate
    found=""
    for candidate in "${rooms[@]}"; do
        within "$1" "$candidate" && ((${#candidate} > ${#found})) && found=$candidate
    done
    return 0
}
# The top folders that hold rooms.
halls=" ${rooms[*]%%/*} "

# Qt's headers of a module, where they can be found (else the modules are not told apart).
qt_headers=$({ qmake6 -query QT_INSTALL_HEADERS || qmake -query QT_INSTALL_HEADERS; } \
    2>/dev/null | head -n1)
qt_module_header() { # header, module...
    local header=$1 module
    shift
    [ -d "$qt_headers/QtCore" ] || return 0
    for module in "$@"; do
        [[ $header == "$module"/* ]] || [ -e "$qt_headers/$module/$header" ] && return 0
    done
    return 1
}
qt_allowed() { # kind, header
    case $1 in
    qt) return 0 ;;
    qt-gui) qt_module_header "$2" QtCore QtGui ;;
    qt-core) [ "$2" = QUndoStack ] || [ "$2" = QUndoCommand ] || qt_module_header "$2" QtCore ;;
    *) return 1 ;;
    esac
}

# Every file of src/ lies in a room, and every folder is a room or holds rooms.
declare -A room_of_file=()
while IFS= read -r path; do
    room_of "$path"
    if [ -d "$path" ]; then
        [ -n "$found" ] || [[ $halls == *" $path "* ]] ||
            cross "src/$path" "a folder that is no room of the house"
    elif [ -z "$found" ] || [ "${path%/*}" != "$found" ]; then
        cross "src/$path" "a file outside the rooms of the house"
    else
        room_of_file[$path]=$found
    fi
done < <(find . -mindepth 1 -printf '%P\n' | sort)

# Every include of a file in a room.
while IFS=: read -r file line text; do
    file=${file#./}
    room=${room_of_file[$file]-}
    [ -n "$room" ] || continue
    [[ $text =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
    included=${BASH_REMATCH[1]}
    case "$included" in
    libav*/* | libsw*/* | libpostproc/*)
        [ "${kind[$room]}" = ffmpeg ] ||
            cross "src/$file:$line" "FFmpeg's $included in src/$room (${kind[$room]})"
        continue
        ;;
    Q* | Qt*/*)
        qt_allowed "${kind[$room]}" "$included" ||
            cross "src/$file:$line" "Qt's $included in src/$room (${kind[$room]})"
        continue
        ;;
    */*) ;;
    *) continue ;; # the standard library, the system, or a file beside it
    esac
    [ -e "$included" ] || continue # a system header in a folder of its own
    room_of "$included"
    [ -n "$found" ] && [ "$found" = "$room" ] && continue
    allowed=${headers_use[$room]}
    files=headers
    [[ $file == *.h ]] || { allowed+=${sources_use[$room]} && files=sources; }
    if [ -z "$found" ] || ! listed "$found" "$allowed"; then
        cross "src/$file:$line" "src/$room includes $included (its $files may use:${allowed:- \
no room})"
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' . || true)

# The editor's gate to the media layer, the interface it answers and the media code it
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
for file in media/MediaGate.* media/MediaLayer.h media/AnyPairFile.*; do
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
