#!/usr/bin/env bash
# The desktop's view of Pellavo: the .desktop, AppStream, file type, thumbnailer and man pages
# are valid, the Debian package builds and passes lintian without errors, and (as root) it
# installs, runs from /usr/bin, registers its file type and removes cleanly.
#   tests/interop/package.sh [BUILD_DIR]   (a configured and built folder, default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package.sh: $*" >&2; exit 1; }

desktop-file-validate resources/pellavo.desktop
appstreamcli validate --no-net resources/io.github.pellavo.Pellavo.metainfo.xml

for page in docs/pellavo.1 docs/pellavo-cli.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

# A 128-byte pair, an x264 text file under the same .cqm extension, and names without one.
pair() { printf '\010'; head -c 63 /dev/zero | tr '\0' '\020'; head -c 64 /dev/zero | tr '\0' '\024'; }
mkdir -p "$scratch/files"
pair >"$scratch/files/a.xcm"
pair >"$scratch/files/b.qmatrix"
pair >"$scratch/files/c.cqm"
pair >"$scratch/files/noname"
printf '# x264\nINTRA8X8_LUMA =\n%s16\n' "$(printf '16,%.0s' $(seq 63))" >"$scratch/files/text.cqm"
check_types() { # data dirs
    local file expected got
    while read -r file expected; do
        got=$(XDG_DATA_DIRS=$1 gio info -a standard::content-type "$scratch/files/$file" |
            sed -n 's/.*content-type: //p')
        [ "$got" = "$expected" ] || fail "$file is $got, expected $expected"
    done <<'TABLE'
a.xcm      application/x-pellavo-matrix
b.qmatrix  application/x-pellavo-matrix
c.cqm      application/x-pellavo-matrix
noname     application/x-pellavo-matrix
text.cqm   text/plain
TABLE
}
mkdir -p "$scratch/data/mime/packages"
cp resources/pellavo-mime.xml "$scratch/data/mime/packages/"
update-mime-database "$scratch/data/mime" 2>/dev/null
check_types "$scratch/data:/usr/share"

# The thumbnailer's own command line, as a file manager fills it in.
exec_line=$(sed -n 's/^Exec=//p' resources/pellavo.thumbnailer)
exec_line=${exec_line//%i/$scratch/files/c.cqm}
exec_line=${exec_line//%o/$scratch/thumb.png}
exec_line=${exec_line//%s/128}
PATH="$build:$PATH" $exec_line
file "$scratch/thumb.png" | grep -q "PNG image data, 128 x 128" || fail "no 128 x 128 thumbnail"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pellavo_*.deb)
lintian --fail-on error "$deb" 2>/dev/null

# The editor loads its media layer from a private library folder, found from the executable's
# own folder: the gate's test program, put where the package puts the editor, must find the
# package's module there and make a real media call through it.
module=
if [ -e "$build/libpellavo-media.so" ] || [ -e "$build/libpellavo-plot.so" ]; then
    dpkg-deb -x "$deb" "$scratch/root"
fi
if [ -e "$build/libpellavo-media.so" ]; then
    module=$(cd "$scratch/root" && find . -name libpellavo-media.so -printf '/%P\n')
    [ "$(echo "$module" | wc -l)" -eq 1 ] && [[ $module == /usr/lib/*/libpellavo-media.so ]] ||
        fail "the package holds no one media module in /usr/lib: '$module'"
    [ -x "$scratch/root/usr/bin/pellavo" ] || fail "the package holds no /usr/bin/pellavo"
    cp "$build/media_gate_tests" "$scratch/root/usr/bin/"
    "$scratch/root/usr/bin/media_gate_tests" \
        --gtest_filter=MediaGateTest.TheFirstCallLoadsTheModuleAndAnswersAsTheMediaLayer \
        >"$scratch/gate.log" 2>&1 || { cat "$scratch/gate.log" >&2; fail "the module was not found"; }
    grep -q "PASSED.*1 test" "$scratch/gate.log" || fail "the gate's test did not run"
fi
# The plot, with Qt Charts, likewise: its module beside the media module, found by the plot
# gate's test program put where the editor is.
plot_module=
if [ -e "$build/libpellavo-plot.so" ]; then
    plot_module=$(cd "$scratch/root" && find . -name libpellavo-plot.so -printf '/%P\n')
    [ "$(echo "$plot_module" | wc -l)" -eq 1 ] && [[ $plot_module == /usr/lib/*/libpellavo-plot.so ]] ||
        fail "the package holds no one plot module in /usr/lib: '$plot_module'"
    [ -z "$module" ] || [ "$(dirname "$module")" = "$(dirname "$plot_module")" ] ||
        fail "the plot module is not beside the media module: $plot_module"
    cp "$build/plot_gate_tests" "$scratch/root/usr/bin/"
    QT_QPA_PLATFORM=offscreen "$scratch/root/usr/bin/plot_gate_tests" \
        --gtest_filter=PlotGateTest.TheFirstPlotLoadsTheModuleWithQtCharts \
        >"$scratch/plot.log" 2>&1 || { cat "$scratch/plot.log" >&2; fail "the plot module was not found"; }
    grep -q "PASSED.*1 test" "$scratch/plot.log" || fail "the plot gate's test did not run"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "package.sh: not root, so the package was built and checked but not installed"
    exit 0
fi
trap 'apt-get purge -y -qq pellavo >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
/usr/bin/pellavo-cli --version | grep -q "^pellavo-cli " || fail "no version"
if /usr/bin/pellavo-cli help convert >/dev/null 2>&1; then
    /usr/bin/pellavo-cli convert "$scratch/files/a.xcm" "$scratch/a.cfg" --to x264
    /usr/bin/pellavo-cli convert "$scratch/a.cfg" "$scratch/back.xcm" --to binary
    cmp "$scratch/files/a.xcm" "$scratch/back.xcm" || fail "convert did not round-trip"
else
    echo "package.sh: this pellavo-cli has no convert; drawing a thumbnail instead"
    /usr/bin/pellavo-cli thumbnail "$scratch/files/a.xcm" "$scratch/installed.png" 64
fi
check_types /usr/share
man -w pellavo-cli >/dev/null && man -w pellavo >/dev/null
[ -f /usr/share/doc/pellavo/manual.html ] || fail "no manual"
# Every picture the manual shows lies beside it.
for picture in $(grep -o '<img src="[^"]*"' /usr/share/doc/pellavo/manual.html | cut -d'"' -f2); do
    [ -f "/usr/share/doc/pellavo/$picture" ] || fail "the manual shows $picture, which is not installed"
done
[ -z "$module" ] || [ -f "$module" ] || fail "no media module at $module"
[ -z "$plot_module" ] || [ -f "$plot_module" ] || fail "no plot module at $plot_module"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq pellavo >/dev/null
[ ! -e /usr/bin/pellavo-cli ] || fail "pellavo-cli left behind"
echo "package.sh: package built, checked, installed, used and removed"
