#!/bin/bash
# The editor's start-up beside a bare Qt window with the same 128 spin boxes: each program runs
# until its main window's first paint (PELLAVO_QUIT_AFTER_FIRST_PAINT), RUNS times, the two
# alternating, under one X server (Xvfb, the xcb platform) and then offscreen. Prints the median
# CPU time (user + system) and peak resident memory of each, their ratios, and how many shared
# libraries each loads. A benchmark, not a test: nothing here fails on a figure.
#
#   bench/startup.sh [--runs N] [--platform xcb|offscreen|both] [BUILD_DIR]
#
# BUILD_DIR (default build) holds pellavo and bench/pellavo_bare_window.
set -euo pipefail

runs=15
platforms=both
build=
while (($#)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --platform) platforms=$2; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${build:-$here/../build}" && pwd)
editor=$build/pellavo
bare=$build/bench/pellavo_bare_window
for program in "$editor" "$bare"; do
    [[ -x $program ]] || { echo "startup.sh: $program is not built" >&2; exit 2; }
done

# A fresh home and XDG folders, so that no settings, caches or recent files of a user differ
# between the programs or between runs.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PELLAVO_QUIT_AFTER_FIRST_PAINT=1
unset PELLAVO_CASCADE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_STYLE_OVERRIDE
# The offscreen platform's screen is 800 x 600 unless told otherwise; the editor's window needs
# a taller one, as Xvfb's here is.
cat >"$scratch/screen.json" <<'JSON'
{ "screens": [ { "name": "bench", "x": 0, "y": 0, "width": 1280, "height": 1024,
                 "logicalDpi": 96, "physicalWidth": 339, "physicalHeight": 271 } ] }
JSON

# Runs the programs RUNS times each, alternating, after one warm-up run each; every child's CPU
# time and peak memory come from wait4, the libraries it loads from the dynamic linker's log.
cat >"$scratch/measure.py" <<'PY'
import os, statistics, subprocess, sys

label, runs, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
names = ["pellavo", "bare window"]

def run(program, env=None):
    child = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=env)
    errors = child.stderr.read().decode(errors="replace")  # to its end, so the child never waits
    child.stderr.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"startup.sh: {program} exited with {child.returncode}:\n{errors}")
    return (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss / 1024, errors

def libraries_loaded(program):
    env = dict(os.environ, LD_DEBUG="files")
    log = run(program, env)[2]
    return sum(1 for line in log.splitlines() if "generating link map" in line)

for program in programs:
    run(program)  # warm-up: the page cache and the font cache
cpu = {name: [] for name in names}
peak = {name: [] for name in names}
for _ in range(runs):
    for name, program in zip(names, programs):
        ms, mib, _ = run(program)
        cpu[name].append(ms)
        peak[name].append(mib)

print(f"{label}: {runs} runs each, alternating; medians (min..max)")
for name, program in zip(names, programs):
    print(f"  {name:12} CPU {statistics.median(cpu[name]):6.0f} ms ({min(cpu[name]):.0f}..{max(cpu[name]):.0f})"
          f"   peak {statistics.median(peak[name]):5.1f} MiB"
          f"   libraries loaded {libraries_loaded(program)}")
cpu_ratio = statistics.median(cpu[names[0]]) / statistics.median(cpu[names[1]])
peak_ratio = statistics.median(peak[names[0]]) / statistics.median(peak[names[1]])
print(f"  ratio        CPU {cpu_ratio:.2f}            peak {peak_ratio:.2f}")
PY

if [[ $platforms == xcb || $platforms == both ]]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
        python3 "$scratch/measure.py" "xcb under Xvfb 1280x1024x24" "$runs" "$editor" "$bare"
fi
if [[ $platforms == offscreen || $platforms == both ]]; then
    QT_QPA_PLATFORM="offscreen:configfile=$scratch/screen.json" \
        python3 "$scratch/measure.py" offscreen "$runs" "$editor" "$bare"
fi
