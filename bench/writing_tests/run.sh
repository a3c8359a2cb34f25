#!/bin/sh
# The comparison of README.md: the same ten tests of config.cpp written with this
# harness, GoogleTest and doctest. Builds each (test file compiled and linked against
# the framework's prebuilt library, or doctest's implementation compiled once
# beforehand), prints the lines of test code and the build's CPU time, then builds
# each again against the library with CONF_BUG and keeps the failure reports in
# OUT/<framework>.txt.
#
#   bench/writing_tests/run.sh BUILD_DIR [OUT]    (BUILD_DIR: a built `ci` tree)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
out=${2:-$build/writing_tests}
mkdir -p "$out"
cxx=${CXX:-g++}
flags="-std=c++20 -O0"
zelk_includes=""
for d in "$root"/library/zelk/*/include; do zelk_includes="$zelk_includes -I$d"; done
wrap="-Wl,--wrap=pthread_create,--wrap=_ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE,--wrap=dup2,--wrap=dup3,--wrap=close,--wrap=pthread_sigmask,--wrap=sigprocmask"

# Lines of test code: not blank, not only a comment.
count_lines() {
    grep -v -E '^[[:space:]]*(//.*)?$' "$1" | wc -l
}

# CPU seconds (user + system) of a command.
cpu() {
    /usr/bin/time -f "%U %S" -o "$out/time.txt" "$@"
    awk '{ printf "%.2f", $1 + $2 }' "$out/time.txt"
}

build() { # framework, extra definition
    case $1 in
    zelk) cpu $cxx $flags $2 $zelk_includes -I"$here" "$here/zelk_tests.cpp" "$here/config.cpp" \
              "$build/library/zelk/libzelk_main.a" "$build/library/zelk/libzelk_harness.a" \
              $wrap -pthread -o "$out/zelk_$3" ;;
    gtest) cpu $cxx $flags $2 -I"$here" "$here/gtest_tests.cpp" "$here/config.cpp" \
               -lgtest_main -lgtest -pthread -o "$out/gtest_$3" ;;
    doctest) cpu $cxx $flags $2 -I"$here" "$here/doctest_tests.cpp" "$here/config.cpp" \
                 "$out/doctest_main.o" -o "$out/doctest_$3" ;;
    esac
}

$cxx $flags -c "$here/doctest_main.cpp" -o "$out/doctest_main.o"
# config.cpp alone, to take it out of each framework's time.
library=$(cpu $cxx $flags -c "$here/config.cpp" -o "$out/config.o")
echo "| Framework | Lines of test code | Build CPU time (s), test file and link |"
echo "|---|---|---|"
for framework in zelk gtest doctest; do
    total=$(build $framework "" good)
    lines=$(count_lines "$here/${framework}_tests.cpp")
    echo "| $framework | $lines | $(echo "$total $library" | awk '{ printf "%.2f", $1 - $2 }') |"
done
for framework in zelk gtest doctest; do
    build $framework -DCONF_BUG bug >/dev/null
    "$out/${framework}_bug" > "$out/$framework.txt" 2>&1 || true
done
echo "failure reports: $out/{zelk,gtest,doctest}.txt"
