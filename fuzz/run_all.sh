#!/usr/bin/env bash
# Runs every fuzz target for a fixed time (default 20 s each), starting from the
# committed seed corpus. New inputs go to a working corpus in the build tree, crashes
# and hangs to build/fuzz/artifacts/; the script fails when any target finds one.
#   fuzz/run_all.sh [SECONDS] [TARGET...]
# Needs the fuzz preset built: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
shift || true
build="$root/build/fuzz"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(terminfo_parse expand_capability command_line help json junit shuffle)
fi

mkdir -p "$build/artifacts"
failed=()
for name in "${targets[@]}"; do
    exe="$build/fuzz/fuzz_$name"
    work="$build/corpus-work/$name"
    mkdir -p "$work"
    echo "==> fuzz_$name for ${seconds}s"
    # -timeout: an input that runs longer than 10 s is a hang; -rss_limit_mb bounds
    # memory (a hostile terminfo file or capability must not exhaust it).
    if ! "$exe" "$work" "$root/fuzz/corpus/$name" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/${name}-" \
        >"$build/artifacts/$name.log" 2>&1; then
        failed+=("$name")
        tail -n 40 "$build/artifacts/$name.log"
    else
        grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$build/artifacts/$name.log" || true
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz targets that found a crash or hang: ${failed[*]} (inputs in $build/artifacts)"
    exit 1
fi
echo "==> all fuzz targets ran clean: ${targets[*]}"
