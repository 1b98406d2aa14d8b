# What the interoperability scripts share; sourced by them, not run. Expects $here, the folder
# of the scripts.

# The pellavo-cli to test, as an absolute path: the script's argument if given, else
# $PELLAVO_CLI, else the build folder's. Fails when there is none.
pellavo_cli() { # [path]
    local cli=${1:-${PELLAVO_CLI:-$here/../../build/pellavo-cli}}
    if [ ! -x "$cli" ]; then
        echo "pellavo-cli not found at $cli; build it or pass its path" >&2
        return 1
    fi
    realpath "$cli"
}

# Ends the script, as skipped, unless every program named is installed.
skip_unless_installed() { # program...
    local program
    for program in "$@"; do
        if ! command -v "$program" >/dev/null 2>&1; then
            echo "skipped: $program is not installed"
            exit 0
        fi
    done
}
