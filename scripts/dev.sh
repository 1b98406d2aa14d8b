#!/usr/bin/env bash
# Set-up, build, run and test Pellavo on Debian 12. Idempotent: installs only what is missing.
#   scripts/dev.sh run [file]   install, build, start the editor
#   scripts/dev.sh test         install, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
          fonts-dejavu-core xvfb xauth)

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

build() { # build dir, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$(jobs)"
}

run_tests() { # build dir
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" -j "$(jobs)" --output-on-failure
}

case "${1:-}" in
run)
    shift
    install_missing
    build build
    exec build/pellavo "$@"
    ;;
test)
    install_missing
    build build
    run_tests build
    ;;
*)
    echo "usage: $0 run [matrix-file] | test" >&2
    exit 2
    ;;
esac
