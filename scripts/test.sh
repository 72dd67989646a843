#!/usr/bin/env bash
# Builds Vantrel with its tests and runs them headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
# Without link-time optimisation: the tests build faster on small machines.
# The benchmark programs are built too (not run), so that none can rot.
cmake -S . -B build-tests -G Ninja -DVANTREL_TESTS=ON -DVANTREL_BENCH=ON -DVANTREL_LTO=OFF >/dev/null
cmake --build build-tests -j "$jobs"
export QT_QPA_PLATFORM=offscreen

# Runs ctest on a build folder and adds its counts to the closing summary.
passed=0
failed=0
run_ctest() {
  local log
  log=$(mktemp)
  local rc=0
  # The end-to-end tests run real windows, hosts and ptys side by side; on a
  # loaded machine one may miss a deadline, so a failed test gets a second
  # run (ctest still reports which needed it).
  ctest --test-dir "$@" --output-on-failure -j "$jobs" --repeat until-pass:2 2>&1 | tee "$log" || rc=$?
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    local bad total
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  if [ "$rc" -ne 0 ]; then
    echo "tests: $passed passed, $failed failed"
    exit "$rc"
  fi
}

run_ctest build-tests

# In CI (CI=true, or VANTREL_CHECK_HOSTILE=1 by hand): the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a one-minute fuzz run
# of the receive pipeline from the seed corpus, since host output is
# untrusted input, and 20 seconds each of the other readers of untrusted
# bytes (the XMODEM machine, the extended-log decoder, the BDF reader, the
# settings file's reader) from their seeds.
if [ "${CI:-}" = true ] || [ "${VANTREL_CHECK_HOSTILE:-}" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cmake -S . -B build-tests-sanitize -G Ninja -DVANTREL_TESTS=ON -DVANTREL_SANITIZE=ON >/dev/null
  cmake --build build-tests-sanitize -j "$jobs"
  run_ctest build-tests-sanitize --timeout 600

  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_TESTS=OFF -DVANTREL_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target vantrel-fuzz vantrel-fuzz-xmodem vantrel-fuzz-log vantrel-fuzz-bdf \
    vantrel-fuzz-settings
  fuzz_corpus=$(mktemp -d)
  trap 'rm -rf "$fuzz_corpus"' EXIT
  cp tests/fuzz/corpus/* "$fuzz_corpus"/
  build-fuzz/tests/fuzz/vantrel-fuzz -max_total_time=60 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict=tests/fuzz/vantrel.dict -artifact_prefix=build-fuzz/ "$fuzz_corpus"
  for target in xmodem log bdf settings; do
    rm -rf "${fuzz_corpus:?}"/*
    if [ "$target" = bdf ]; then cp resources/*.bdf "$fuzz_corpus"/; else cp tests/fuzz/corpus-$target/* "$fuzz_corpus"/; fi
    build-fuzz/tests/fuzz/vantrel-fuzz-$target -max_total_time=20 -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/$target- "$fuzz_corpus"
  done

  # The Debian package, built and checked as a distribution would (lintian,
  # desktop-file-validate, appstreamcli), installed, run and removed.
  bash scripts/package.sh check
fi

echo "tests: $passed passed, $failed failed"
