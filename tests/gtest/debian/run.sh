#!/usr/bin/env bash
# Builds and runs the Debian suites of CMakeLists.txt beside this script against the
# GoogleTest front end of a configured and built harness folder (default build/ci):
# fetches the source packages (apt-get source, from the Debian archive this machine
# uses), unpacks the upstream sources unchanged, then builds both programs of each
# suite and compares them.
# usage: run.sh [HARNESS_BUILD_DIR]   (ZELK_DEBIAN_SOURCES: where to keep the sources)
# Exit status 3: the sources could not be fetched (no network); nothing was run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
harness_build="$(cd "${1:-$root/build/ci}" && pwd)"
sources="${ZELK_DEBIAN_SOURCES:-$root/build/debian-sources}"
work="$root/build/gtest-debian"
mkdir -p "$sources/apt/lists/partial"

if [[ ! -d "$sources/GSL-4.0.0" ]]; then
    # A private list of source packages: the machine's own apt configuration is left as it is.
    echo "deb-src http://deb.debian.org/debian bookworm main" > "$sources/apt/sources.list"
    apt_options=(-o "Dir::Etc::SourceList=$sources/apt/sources.list"
                 -o "Dir::Etc::SourceParts=/dev/null" -o "Dir::State::Lists=$sources/apt/lists")
    if ! (cd "$sources" && apt-get "${apt_options[@]}" update -qq &&
          apt-get "${apt_options[@]}" source --download-only ms-gsl=4.0.0-2+deb12u1); then
        echo "Debian suites: the source packages could not be fetched; not run" >&2
        exit 3
    fi
    tar -xzf "$sources/ms-gsl_4.0.0.orig.tar.gz" -C "$sources"
fi
cmake -S "$root/tests/gtest/debian" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZelkTest_DIR="$harness_build" -DSOURCES_DIR="$sources" >/dev/null
cmake --build "$work" -j2
ctest --test-dir "$work" --output-on-failure
