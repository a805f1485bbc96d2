#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 10) from its seeds.
# Longer runs: FUZZ_SECONDS=600 bash scripts/fuzz.sh; FUZZ_TARGETS="fuzz_a fuzz_b" runs only those.
# The seed folders in the repository are only read. What a run finds is kept in
# $BUILD_DIR/fuzz-corpus/<target> and grows from run to run; crashing inputs land in
# $BUILD_DIR/fuzz-artifacts/, the log of each target beside its corpus.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-fuzz}"
export BUILD_DIR
CC=clang CXX=clang++ bash "$ROOT/scripts/build.sh" -DBRIVANTEQ_FUZZ=ON -DBRIVANTEQ_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
SECONDS_EACH="${FUZZ_SECONDS:-10}"
# Undefined behaviour fails the run (the fuzz build also compiles without recovery).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
artifacts="$BUILD_DIR/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
while read -r target corpus seconds; do
  [ -z "$target" ] && continue
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then continue; fi
  work="$BUILD_DIR/fuzz-corpus/$target"
  mkdir -p "$work"
  dirs=("$work")
  # New inputs go to the first folder only; the seeds are read alongside.
  [ "$corpus" != "-" ] && [ -d "$corpus" ] && dirs+=("$corpus")
  run="$SECONDS_EACH"
  # A target may ask for a longer smoke run of its own.
  if [ -n "${seconds:-}" ] && [ "$seconds" != "-" ] && [ "$seconds" -gt "$run" ]; then run="$seconds"; fi
  echo "== $target (${run}s)"
  if ! (cd "$BUILD_DIR" && "./bin/$target" -max_total_time="$run" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 -artifact_prefix="$artifacts/$target-" "${dirs[@]}" 2>"$work.log"); then
    tail -50 "$work.log"
    status=1
  else
    tail -1 "$work.log"
  fi
done < "$BUILD_DIR/fuzz_targets.txt"
exit $status
