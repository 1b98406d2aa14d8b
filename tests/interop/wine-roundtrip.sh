#!/bin/bash
# Interoperability with a real Wine: pairs exported through the editor's registry store into a
# scratch prefix are read back by Wine's reg.exe, values added by reg.exe are listed by the
# store, and while a wineserver runs the store refuses to write, also when the server was
# started with another TMPDIR than the editor's.
#
#   tests/interop/wine-roundtrip.sh [path to pellavo_regtool]
#
# Prints "skipped" and succeeds where Wine is not installed.
set -euo pipefail

if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
    echo "skipped: wine is not installed"
    exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-${PELLAVO_REGTOOL:-$here/../../build/tests/interop/pellavo_regtool}}
if [ ! -x "$tool" ]; then
    echo "pellavo_regtool not found at $tool; build the tests or pass its path" >&2
    exit 1
fi

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-wine-XXXXXX")
their_tmp=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-tmpdir-XXXXXX")
export WINEPREFIX WINEDEBUG=-all
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    TMPDIR=$their_tmp wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX" "$their_tmp"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# 128 bytes as 256 hex digits: byte i = (start + i * step) mod 256.
pair_hex() {
    local start=$1 step=$2 i hex=""
    for ((i = 0; i < 128; i++)); do
        hex+=$(printf '%02x' $(((start + i * step) % 256)))
    done
    echo "$hex"
}

edition='HKCU\Software\Custom Technology\Cinema Craft Encoder SP'
matrices="$edition\\qmat"

# A prefix with the encoder's edition key, saved to user.reg once the server has ended.
wine reg add "$edition" /v Installed /t REG_DWORD /d 1 /f >/dev/null
wineserver -w

# 1. Written by the store, read by Wine.
first=$(pair_hex 1 1)
second=$(pair_hex 255 3)
"$tool" write "$WINEPREFIX" "Exported" "$first" || fail "export into the prefix"
"$tool" write "$WINEPREFIX" "It's \"quoted\" C:\\dir é" "$second" || fail "export of an odd name"
query=$(wine reg query "$matrices" /v Exported | tr -d '\r')
echo "$query" | grep -qi "Exported[[:space:]]*REG_BINARY[[:space:]]*$first" ||
    fail "reg.exe reads back a different value: $query"
wineserver -w # Wine saves user.reg in its own form; the store must read that back unchanged
listing=$("$tool" list "$WINEPREFIX") || fail "listing after Wine saved the hive"
echo "$listing" | grep -qxF "Exported	$first" || fail "Exported after Wine's save: $listing"
echo "$listing" | grep -qxF "It's \"quoted\" C:\\dir é	$second" ||
    fail "the odd name after Wine's save: $listing"

# 2. Written by Wine, read by the store.
third=$(pair_hex 7 5)
wine reg add "$matrices" /v "From Wine" /t REG_BINARY /d "$third" /f >/dev/null
wineserver -w
"$tool" list "$WINEPREFIX" | grep -qxF "From Wine	$third" || fail "the value reg.exe added"

# 3. While a wineserver runs for the prefix, nothing is written.
before=$(md5sum "$WINEPREFIX/user.reg")
wineserver -p
sleep 1
if message=$("$tool" write "$WINEPREFIX" "Refused" "$first" 2>&1); then
    fail "written while Wine ran"
fi
echo "$message" | grep -q "Wine is running" || fail "unclear refusal: $message"
[ "$(md5sum "$WINEPREFIX/user.reg")" = "$before" ] || fail "user.reg changed while Wine ran"
wineserver -k
wineserver -w

# 4. A server started with another TMPDIR keeps its lock where the store's TMPDIR does not lead;
# it is seen all the same, whichever of the two has the other TMPDIR.
# Runs a command with TMPDIR set to $1, or without TMPDIR when $1 is empty.
with_tmpdir() {
    local dir=$1
    shift
    if [ -n "$dir" ]; then TMPDIR=$dir "$@"; else env -u TMPDIR "$@"; fi
}
refused_under() { # the server's TMPDIR, the store's TMPDIR (empty: none)
    local server_tmp=$1 store_tmp=$2 message before
    before=$(md5sum "$WINEPREFIX/user.reg")
    with_tmpdir "$server_tmp" wineserver -p
    sleep 1
    if message=$(with_tmpdir "$store_tmp" "$tool" write "$WINEPREFIX" "Refused" "$first" 2>&1)
    then
        fail "written while Wine ran with TMPDIR '$server_tmp' and the store had '$store_tmp'"
    fi
    echo "$message" | grep -q "Wine is running" || fail "unclear refusal: $message"
    [ "$(md5sum "$WINEPREFIX/user.reg")" = "$before" ] || fail "user.reg changed while Wine ran"
    with_tmpdir "$server_tmp" wineserver -k
    with_tmpdir "$server_tmp" wineserver -w
}
refused_under "$their_tmp" ""
refused_under "" "$their_tmp"
ls -d "$their_tmp"/*/server-* >/dev/null 2>&1 ||
    fail "the server under the other TMPDIR kept its folder elsewhere: $(ls -R "$their_tmp")"
"$tool" write "$WINEPREFIX" "After" "$first" || fail "export once every server ended"

echo "passed"
