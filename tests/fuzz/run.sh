#!/usr/bin/env bash
# Builds the fuzz targets (when needed) and runs each for SECONDS seconds, one per core at once.
# The corpus of each target grows in tests/fuzz/corpus/<target>/ (not versioned), seeded from
# tests/fuzz/seeds/<target>/ and the test fixtures. A crash is left as
# tests/fuzz/findings/<target>/crash-* and ends the script with a failure.
#   tests/fuzz/run.sh SECONDS [target...]
# Each run's log is tests/fuzz/findings/<target>/last-run.log.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:?usage: tests/fuzz/run.sh SECONDS [target...]}
shift
build=${PELLAVO_FUZZ_BUILD:-build-fuzz}
all=(fuzz_matrix_file fuzz_delimited_text fuzz_ini_document fuzz_ini_store fuzz_wine_reg
     fuzz_stream_headers fuzz_hevc_headers fuzz_encoder_formats)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

# PELLAVO_FUZZ_NO_BUILD=1 runs what is built, so that several runs can share one build.
if [ "${PELLAVO_FUZZ_NO_BUILD:-0}" != 1 ]; then
    cmake -S . -B "$build" -DPELLAVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
fi

# The choices a target takes from the front of its input, so that a fixture file becomes a
# useful seed: the bytes that tell the target what to do with the rest.
prefix() {
    case $1 in
    fuzz_delimited_text) # every usual separator, pieces of 7 bytes, a pair of 1..128, '|'
        printf '\x0f\x07'
        for ((i = 1; i <= 128; i++)); do printf "\\x$(printf %02x "$i")"; done
        printf '|\x00' ;;
    fuzz_ini_document) printf '\x01\x00\x01\x05Count\x012' ;; # rewrite the first section
    fuzz_ini_store) printf '\x04Test'; printf '\x10%.0s' {1..16} ;;
    fuzz_wine_reg) printf '\x01\x00\x04Flat\x02\x04abcd' ;; # set Flat of the first key
    fuzz_stream_headers) # the codec by extension, pieces of 7 bytes, no configuration record
        case $2 in
        *.m1v | *.m2v | *.mpg | *.ts) printf '\x00\x06' ;;
        *.m4v | *.avi) printf '\x01\x06' ;;
        *) printf '\x02\x06' ;;
        esac ;;
    fuzz_hevc_headers) printf '\x00\x06' ;; # pieces of 7 bytes, no configuration record
    *) ;;
    esac
}

fixtures() {
    case $1 in
    fuzz_matrix_file) find tests/data -type f -size -4k ;;
    fuzz_delimited_text) find tests/data -type f \( -name '*.csv' -o -name '*.txt' \) ;;
    fuzz_ini_document | fuzz_ini_store) find tests/data -type f -iname '*.ini' ;;
    fuzz_wine_reg) find tests/data -type f -name '*.reg' ;;
    fuzz_stream_headers) find tests/data/streams -type f ! -name '*.sh' ;;
    fuzz_hevc_headers) find tests/data/streams -type f -name 'hevc-*' ;;
    fuzz_encoder_formats) find tests/data -type f -size -64k \( -name '*.txt' -o -name '*.cfg' \) ;;
    esac
}

# One target's run; its report goes to $findings/summary.txt, its status is the run's.
run_target() { # target
    local target=$1 corpus=tests/fuzz/corpus/$1 findings=tests/fuzz/findings/$1 seed fixture
    local scratch status=0
    mkdir -p "$corpus" "$findings"
    cp -n tests/fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
    while IFS= read -r fixture; do
        seed=$corpus/fixture-$(basename "$fixture")
        [ -e "$seed" ] || { prefix "$target" "$fixture"; cat "$fixture"; } >"$seed"
    done < <(fixtures "$target")

    # A folder of the target's own for the files it writes; libFuzzer ends the run with exit(),
    # which leaves them behind.
    scratch=$(mktemp -d)
    {
        echo "== $target: ${seconds}s"
        if ! TMPDIR=$scratch ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
            UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
            "$build/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=65536 \
            -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
            >"$findings/last-run.log" 2>&1; then
            tail -n 40 "$findings/last-run.log"
            echo "== $target: FINDING, see $findings/"
            status=1
        else
            grep -E '^stat::(number_of_executed_units|new_units_added)' "$findings/last-run.log" ||
                true
        fi
    } >"$findings/summary.txt" 2>&1
    rm -rf "$scratch"
    return "$status"
}

# The targets run side by side, one a core (PELLAVO_FUZZ_JOBS), each for the whole SECONDS.
jobs=${PELLAVO_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || status=1
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
while ((running)); do
    wait -n || status=1
    running=$((running - 1))
done
for target in "${targets[@]}"; do
    cat "tests/fuzz/findings/$target/summary.txt"
done
exit $status
