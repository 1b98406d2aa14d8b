#!/usr/bin/env bash
# Set-up, build, run and test Pellavo on Debian 12. Idempotent: installs only what is missing.
#   scripts/dev.sh run [file]   install, build, start the editor
#   scripts/dev.sh test         install, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-charts-dev libgl-dev
          libqt6opengl6-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
          fonts-dejavu-core fonts-liberation2 xvfb xauth ccache
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg mjpegtools x264 x265
          lintian appstream desktop-file-utils shared-mime-info libglib2.0-bin dpkg-dev file man-db
          wine g++-mingw-w64-x86-64-posix wine64 googletest ninja-build)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    if ((${#missing[@]})); then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
    fi
}

jobs() { nproc 2>/dev/null || echo 2; }

# New build folders are made for Ninja where it is installed: it starts less than make between
# the compiler's runs. A folder made before keeps its generator.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
    export CMAKE_GENERATOR=Ninja
fi

configure() { # build dir, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() { # build dir, extra cmake options...
    configure "$@"
    cmake --build "$1" -j "$(jobs)"
}

run_tests() { # build dir
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" -j "$(jobs)" --output-on-failure
}

# The suite again under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer: any
# report fails the test. Leaks inside system libraries at exit are suppressed by name only.
run_sanitized_tests() { # build dir
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
        LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_tests "$1"
}

# Each stage of the test command is timed; the times are printed at the end, also after a failure,
# with the processor time each took (user and system, in seconds), which other work on the
# machine does not stretch.
STAGE_TIMES=()
STAGE_CPU=()
CHILDREN_CPU=0
read_children_cpu() { # scratch file; sets CHILDREN_CPU to the user and system time of the
    local user system #   finished children, in hundredths of seconds (times runs in this shell)
    times >"$1"
    { read -r _ _ && read -r user system; } <"$1"
    CHILDREN_CPU=$(($(centiseconds "$user") + $(centiseconds "$system")))
}
centiseconds() { # 1m2.345s
    local minutes=${1%%m*} seconds=${1#*m}
    seconds=${seconds%s}
    echo $((10#$minutes * 6000 + 10#${seconds%.*} * 100 + 10#${seconds#*.} / 10))
}
record_stage() { # name, seconds, hundredths of a second of processor time
    STAGE_TIMES+=("$(printf '%5d s  %s' "$2" "$1")")
    STAGE_CPU+=("$(printf '%5d s  %s' $(($3 / 100)) "$1")")
}
stage() { # name, command...
    local name=$1 start=$SECONDS cpu
    shift
    read_children_cpu "$SCRATCH/times"
    cpu=$CHILDREN_CPU
    "$@"
    read_children_cpu "$SCRATCH/times"
    record_stage "$name" $((SECONDS - start)) $((CHILDREN_CPU - cpu))
}
# Stages that share nothing run side by side, so that one's waits or single thread leave no core
# idle: stages_start starts one in the background, stages_wait waits for every one started and
# prints each one's output whole, in the order they were started.
BACKGROUND=()
stages_start() { # name, command...
    local name=$1 log
    shift
    log=$SCRATCH/stage-${#BACKGROUND[@]}
    (
        start=$SECONDS status=0
        "$@" >"$log" 2>&1 || status=$?
        read_children_cpu "$log.times"
        echo "$((SECONDS - start)) $CHILDREN_CPU $status" >"$log.end"
    ) &
    BACKGROUND+=("$name|$log|$!")
}
stages_wait() {
    local entry name log pid seconds cpu status failed=0
    for entry in "${BACKGROUND[@]}"; do
        IFS='|' read -r name log pid <<<"$entry"
        wait "$pid" || true
        echo "== $name"
        cat "$log"
        read -r seconds cpu status <"$log.end"
        rm -f "$log" "$log.end" "$log.times"
        record_stage "$name" "$seconds" "$cpu"
        if ((status)); then
            echo "== $name failed ($status)" >&2
            failed=$status
        fi
    done
    BACKGROUND=()
    return "$failed"
}
print_stage_times() {
    ((${#STAGE_TIMES[@]})) || return 0
    echo "Stage times:"
    printf '  %s\n' "${STAGE_TIMES[@]}"
    echo "  total $SECONDS s"
    echo "Processor time of each stage:"
    printf '  %s\n' "${STAGE_CPU[@]}"
}

case "${1:-}" in
run)
    shift
    install_missing
    # The editor alone: the tests and benchmarks wait for the test command.
    configure build
    cmake --build build -j "$(jobs)" --target pellavo
    exec build/pellavo "$@"
    ;;
test)
    SCRATCH=$(mktemp -d)
    trap 'print_stage_times; rm -rf "$SCRATCH"' EXIT
    # Every include within the rooms' rules, before anything is built.
    stage "include walls" scripts/check-walls.sh
    stage "install packages" install_missing
    stage "build" build build
    stage "tests" run_tests build
    # The pairs exported for ffmpeg, mpeg2enc and x264 come back out of their streams.
    stages_start "encoder round trips" tests/interop/encoders.sh build/pellavo-cli
    # mpeg2enc as a judge: its figures as mpeg2enc and ffmpeg's filters give them by hand.
    stages_start "mpeg2enc judge" tests/interop/mpeg2enc-judge.sh build/pellavo-cli
    # The Debian package and the desktop's files; installed and removed again when root.
    stages_start "Debian package" tests/interop/package.sh build
    stages_wait
    # One clang build for the sanitized suite and the fuzz targets, which share its core.
    stage "sanitizer build" build build-asan -DPELLAVO_SANITIZE=ON -DPELLAVO_BENCH=OFF \
        -DCMAKE_CXX_COMPILER=clang++
    stage "sanitizer tests" run_sanitized_tests build-asan
    # Every reader of other programs' files under the fuzzer for a while.
    stage "fuzzing" env PELLAVO_FUZZ_BUILD=build-asan PELLAVO_FUZZ_NO_BUILD=1 \
        tests/fuzz/run.sh "${PELLAVO_FUZZ_SECONDS:-20}"
    if command -v wine >/dev/null 2>&1 && [ -x tests/interop/wine-roundtrip.sh ]; then
        stages_start "Wine round trip" tests/interop/wine-roundtrip.sh
    fi
    # The core and the Win32 registry back end built for Windows and tested under Wine.
    stages_start "Windows build and tests" tests/interop/windows.sh build
    stages_wait
    ;;
*)
    echo "usage: $0 run [matrix-file] | test" >&2
    exit 2
    ;;
esac
