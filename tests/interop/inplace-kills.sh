#!/bin/bash
# Saves killed half way: pellavo-cli exports a pair into a hard-linked INI file of about 6 MB
# (a file the editor must rewrite in place, keeping its links), and is killed with SIGKILL,
# KILLS times, in turn: at a random moment of the whole save; at a random moment after the copy
# of the old content appeared, while the file itself is rewritten; and as soon as the file's
# modification time shows that its first bytes were overwritten. After each kill the program reads the file once more
# (`ini list`), as a user's next command would; then the file, seen through both of its names,
# must hold either its old content or the new one whole, and nothing of the killed save may be
# left beside it. Prints the figures and fails on any torn file or anything left.
#
#   tests/interop/inplace-kills.sh [path to pellavo-cli] [KILLS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
cli=$(pellavo_cli "${1:-}")
kills=${2:-30}

work=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-kills-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_STATE_HOME=$work/state

# About 6 MB of another program's settings, and the encoder's list.
python3 - <<'PY'
with open("old.ini", "w", newline="") as f:
    f.write("[Tools.QuantizeMatrix]\r\nCount=0\r\n[Settings]\r\n")
    for i in range(130000):
        f.write("Setting%06d=a value of some length, %06d\r\n" % (i, i))
PY
head -c 128 /dev/zero | tr '\0' '\020' >flat.xcm

# The content a save that ends makes: the same save into a copy of the file.
cp old.ini new.ini
"$cli" ini write new.ini "Killed pair" flat.xcm
cmp -s old.ini new.ini && { echo "the save changed nothing" >&2; exit 1; }

# How long one save takes, so that the kills fall anywhere within one.
cp old.ini target.ini
ln target.ini link.ini
start=$(date +%s%N)
"$cli" ini write target.ini "Killed pair" flat.xcm
took_ms=$((($(date +%s%N) - start) / 1000000))

# How long the file itself is rewritten: from the copy's appearing to the save's end.
cat old.ini >target.ini
"$cli" ini write target.ini "Killed pair" flat.xcm &
writer=$!
until [ -e .target.ini.pellavo-old ] || ! kill -0 "$writer" 2>/dev/null; do :; done
start=$(date +%s%N)
wait "$writer"
rewrite_ms=$((($(date +%s%N) - start) / 1000000))

torn=0 tornbefore=0 during=0 putback=0 oldfound=0 newfound=0 leftrounds=0
for ((i = 1; i <= kills; i++)); do
    cat old.ini >target.ini # the same inode, both names
    stamp=$(stat -c %.9Y target.ini)
    "$cli" ini write target.ini "Killed pair" flat.xcm 2>/dev/null &
    writer=$!
    delay_ms=0
    case $((i % 3)) in
    1) delay_ms=$((RANDOM % (took_ms + 1))) ;;
    2)
        until [ -e .target.ini.pellavo-old ] || ! kill -0 "$writer" 2>/dev/null; do :; done
        delay_ms=$((RANDOM % (rewrite_ms + 1)))
        ;;
    0)
        while [ "$(stat -c %.9Y target.ini)" = "$stamp" ] && kill -0 "$writer" 2>/dev/null; do :; done
        ;;
    esac
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    if kill -KILL "$writer" 2>/dev/null; then
        during=$((during + 1))
    fi
    wait "$writer" 2>/dev/null || true
    if ! cmp -s target.ini old.ini && ! cmp -s target.ini new.ini; then
        tornbefore=$((tornbefore + 1))
    fi
    notes=$("$cli" ini list target.ini 2>&1 >/dev/null || true)
    case $notes in *"earlier content has been put back"*) putback=$((putback + 1)) ;; esac
    # Nothing of the killed save (its copy, the copy's temporary file) outlives that read.
    if [ -n "$(find . -maxdepth 1 -name '.target.ini*' -print -quit)" ]; then
        leftrounds=$((leftrounds + 1))
        echo "kill $i after ${delay_ms} ms: left after the next read: $(ls -A | grep '^\.target')" >&2
    fi
    for name in target.ini link.ini; do
        if cmp -s "$name" old.ini; then
            [ "$name" = target.ini ] && oldfound=$((oldfound + 1))
        elif cmp -s "$name" new.ini; then
            [ "$name" = target.ini ] && newfound=$((newfound + 1))
        else
            torn=$((torn + 1))
            echo "kill $i after ${delay_ms} ms: $name is torn" >&2
        fi
    done
done

size=$(stat -c %s old.ini)
echo "$kills kills during in-place saves of a hard-linked $size-byte INI (one save: ${took_ms} ms, of which rewriting the file: ${rewrite_ms} ms):"
echo "  $during killed while the save ran; old content after the next read: $oldfound, new: $newfound"
echo "  torn right after the kill: $tornbefore; put back with a notice: $putback"
echo "  torn files after the next read: $torn"
leftover=$(find "$work" -name '*.pellavo-old*' | wc -l)
echo "  copies of old content left over: $leftover"
echo "  rounds that left anything beside the file after the next read: $leftrounds"
[ "$torn" -eq 0 ] && [ "$leftrounds" -eq 0 ]
