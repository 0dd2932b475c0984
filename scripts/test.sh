#!/usr/bin/env bash
# Installs the packages, builds every test and fuzz target with AddressSanitizer and
# UndefinedBehaviorSanitizer (one Clang build), runs every fuzz target briefly, the engine's
# concurrency tests under ThreadSanitizer, then every test with ctest; then builds the tests once
# more as the shipped programs are built (GCC, Release) and runs them there too.
# Every build here turns a warning in the system's own sources into an error (VEMTIC_WERROR).
#   scripts/test.sh [ctest arguments...]     e.g. scripts/test.sh -L subsystem-1
#   BUILD_JOBS  parallel compile jobs (the number of CPUs); ctest runs one and a half times as many
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The system's queues hold 100 to 500 messages; the kernel's default limit is 10.
if [ -w /proc/sys/fs/mqueue/msg_max ] && [ "$(cat /proc/sys/fs/mqueue/msg_max)" -lt 10000 ]; then
  echo 10000 > /proc/sys/fs/mqueue/msg_max
fi

jobs=${BUILD_JOBS:-$(nproc)}
# The compiler cache serves every clone of the repository: paths below the clone count from its
# root, and the build folder's own path does not enter the key.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Every step's wall time and the CPU time of its processes, printed at the end (CI's time budget).
step_lines=()
times_file=$(mktemp)
children_cpu() {  # CPU seconds of this shell's ended children so far (times runs in this shell)
  times > "$times_file"
  tail -n 1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
                                  printf "%.0f", t }'
}
step_wall=$SECONDS
children_cpu > "$times_file.cpu"
step_cpu=$(cat "$times_file.cpu")
step_done() {
  local cpu
  children_cpu > "$times_file.cpu"
  cpu=$(cat "$times_file.cpu")
  step_lines+=("$(printf '  %-34s %6d s wall %7d s CPU' "$1" $((SECONDS - step_wall)) $((cpu - step_cpu)))")
  step_wall=$SECONDS
  step_cpu=$cpu
}
build=${BUILD_DIR:-build/asan}
# One build serves the tests and the fuzzing step: Clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, the libraries instrumented for libFuzzer's coverage as well
# (VEMTIC_FUZZ), so that every source is compiled once for both.
# The link check (VEMTIC_LINK_CHECK): every library linked alone with what it names, so that a
# library that links only thanks to a neighbour or to the order of a program's link fails here,
# in every configuration, at the cost of one link per library. The benchmarks are built too
# (never run here), so that they and the libraries only they use are compiled and checked as well.
# Line tables are all the debug information a sanitizer's or a failed test's report uses; the
# full information would make every compile and link of the run slower.
# A build folder made earlier with another compiler (GCC, as this command once used) is made anew:
# CMake keeps a folder's compiler for good.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$build/CMakeCache.txt"; then
  echo "test.sh: $build was configured with another compiler; making it anew"
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVEMTIC_SANITIZE=ON -DVEMTIC_FUZZ=ON -DVEMTIC_BUILD_TESTS=ON -DVEMTIC_BUILD_BENCHMARKS=ON \
  -DVEMTIC_LINK_CHECK=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVEMTIC_WERROR=ON
cmake --build "$build" -j "$jobs" --target all link_check
step_done "sanitizer build and link check"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Every libFuzzer target for a few seconds (FUZZ_SECONDS=0 skips this step); ctest runs
# after it so that its summary closes the output.
fuzz_status=0
if [ "${FUZZ_SECONDS:-5}" != 0 ]; then
  FUZZ_BUILD_DIR=$build FUZZ_CONFIGURE=0 bash scripts/fuzz.sh "${FUZZ_SECONDS:-5}" || fuzz_status=$?
  step_done "fuzz runs"
  # libFuzzer has just run every fuzz target over far more inputs than the tests' replays
  # (vemtic_fuzz_replay): these then feed their seeds and only the first 300 of their mutations.
  export VEMTIC_FUZZ_REPLAY_MUTATIONS=${VEMTIC_FUZZ_REPLAY_MUTATIONS:-300}
fi

# The programs that make POSIX queues run under user ids of their own (cmake/own_queue_user.sh),
# which must read the tree: a clone in a folder that only its owner may enter (such as /root) runs
# them as the caller instead, which the run says.
if ! cmake/own_queue_user.sh sh -c 'test -r "$0"' "$PWD/cmake/own_queue_user.sh" 2>/dev/null; then
  echo "note: other user ids cannot read $PWD; the test programs run as $(id -un) and share its POSIX queue memory"
  export VEMTIC_QUEUE_USER=shared
fi

# The engine's concurrency tests once more under ThreadSanitizer, in a build of its own
# (TSAN=0 skips this step): two containers side by side, engine switches while host
# threads read frames and variables, and the system operators that share the variable table
# with host threads; and the programs the build names as ThreadSanitizer programs of their own
# (<build>/tsan_programs.txt: the controller's two weighing tasks on two threads). Without
# address-space randomisation: ThreadSanitizer refuses to start on kernels whose randomisation
# reaches into its shadow memory.
tsan_status=0
if [ "${TSAN:-1}" != 0 ]; then
  tsan_build=${TSAN_BUILD_DIR:-build/tsan}
  tsan_tests=(
    src/vemtic_base/source/postscript/tests/postscript_two_containers_test
    src/vemtic_base/source/postscript/tests/postscript_project_runner_test
    src/vemtic_base/source/display_source/vemtic_source/engine_api_engine_switch_stress_test
    src/vemtic_base/source/postscript/tests/postscript_system_test
    src/vemtic_base/source/display_source/vemtic_source/monitor_two_emulations_test
  )
  cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEMTIC_TSAN=ON -DVEMTIC_BUILD_TESTS=ON -DVEMTIC_WERROR=ON >/dev/null
  while IFS= read -r test; do
    if [ -n "$test" ]; then tsan_tests+=("$test"); fi
  done < "$tsan_build/tsan_programs.txt"
  cmake --build "$tsan_build" -j "$jobs" --target "${tsan_tests[@]##*/}"
  # Each program makes POSIX queues: like ctest's, it runs under a user id of its own
  # (cmake/own_queue_user.sh), so that what other processes of the caller hold does not count.
  # Its output (the stress tests log every call they make) goes to <tsan build>/<program>.log;
  # the console gets its result line, and the end of the log when it failed.
  for test in "${tsan_tests[@]}"; do
    status=0
    TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} setarch "$(uname -m)" -R \
      cmake/own_queue_user.sh "$tsan_build/$test" > "$tsan_build/${test##*/}.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
      echo "== ThreadSanitizer: ${test##*/}: $(grep -E '^\[  PASSED  \]' "$tsan_build/${test##*/}.log" | tail -1) (output in $tsan_build/${test##*/}.log)"
    else
      echo "== ThreadSanitizer: ${test##*/} FAILED with status $status; the end of $tsan_build/${test##*/}.log:"
      tail -n 80 "$tsan_build/${test##*/}.log"
      tsan_status=$status
    fi
  done
  step_done "ThreadSanitizer build and runs"
fi

# The tests run in an IPC namespace of their own (when root may make one): every POSIX queue
# they create, including those a program under test makes and nobody removes, ends with the
# run instead of staying in the machine's per-user queue memory. The namespace starts with the
# kernel's default queue limits, so the limit is raised inside it as well.
# POSIX queue memory is the user's, shared by every process and namespace (ulimit -q). Run by
# root, the test programs that make queues run each under a user id of their own
# (cmake/own_queue_user.sh) and what other processes of the user hold does not count. Otherwise
# the programs declare what one case holds (QUEUE_KIB), and ctest runs side by side only the
# cases whose queues fit together into what the kernel allows, with a little left for the rest.
# Many cases wait on a peer, a program's start or a time-out rather than compute: half as many
# tests again as cores keep the cores busy while they wait.
# run_ctest <build folder> <name> [ctest arguments]: ctest there with those and the command's
# arguments, its output also in <build>/ctest.out; its status in ctest_status.
run_ctest() {
  local build=$1 queue_bytes queue_kib resources run_tests
  echo "== ctest: $2"
  shift 2
  run_tests=(ctest --output-on-failure -j "$(( (jobs * 3 + 1) / 2 ))" --timeout 300)
  if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || [ "${VEMTIC_QUEUE_USER:-own}" = shared ]; then
    queue_bytes=$(ulimit -q)
    if [ "$queue_bytes" = unlimited ]; then queue_kib=1048576; else queue_kib=$((queue_bytes / 1024 * 95 / 100)); fi
    resources="$build/ctest-resources.json"
    printf '{"version":{"major":1,"minor":0},"local":[{"mqueue":[{"id":"user","slots":%d}]}]}\n' \
      "$queue_kib" > "$resources"
    run_tests+=(--resource-spec-file "$(realpath "$resources")")
  fi
  run_tests+=("$@" "${ctest_args[@]+"${ctest_args[@]}"}")
  if [ "$(id -u)" -eq 0 ] && unshare --ipc true 2>/dev/null; then
    run_tests=(unshare --ipc sh -c 'echo 10000 > /proc/sys/fs/mqueue/msg_max && exec "$@"' sh "${run_tests[@]}")
  fi
  ctest_status=0
  (cd "$build" && "${run_tests[@]}") | tee "$build/ctest.out" || ctest_status=${PIPESTATUS[0]}
}
ctest_args=("$@")
run_ctest "$build" "the sanitizer build"
asan_status=$ctest_status
step_done "ctest (sanitizer build)"

# The same tests as the shipped programs are built: GCC, Release (RELEASE=0 skips it). An
# optimised build runs what the sanitizer build does not (another allocator, code moved and left
# out by the optimiser), and every build a user makes must pass its tests. The benchmarks, the
# fuzz targets and the link check are the sanitizer build's.
# RELEASE_TESTS=all builds and runs every test there; RELEASE_TESTS=base only those of the
# display's base, subsystems 1 to 6 (the base library, the engine, drawing, the compiler and
# engine API, the monitor emulation and terminals, the Wayland window and touch), from the folders
# that hold exactly them. CI takes the base: all of them take a two-core machine about half an
# hour more, beyond CI's time budget (docs/testing.md, "Time budget"); elsewhere the default is all.
release_status=0
if [ "${RELEASE:-1}" != 0 ]; then
  release_build=${RELEASE_BUILD_DIR:-build/gcc-release}
  release_tests=${RELEASE_TESTS:-$([ "${CI:-}" = true ] && echo base || echo all)}
  release_targets=(all)
  release_ctest=()
  case $release_tests in
    all) ;;
    base)
      release_targets=(src/display_std_lib/all heartbeat/src/all src/vemtic_base/source/display_source/all
                       src/vemtic_base/source/message_component/all src/vemtic_base/source/postscript/all
                       wayland_window/src/all touchfeed/all)
      release_ctest=(-L '^subsystem-[1-6]$') ;;
    *) echo "test.sh: RELEASE_TESTS is all or base, not '$release_tests'"; exit 2 ;;
  esac
  if [ -f "$release_build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*g++$' "$release_build/CMakeCache.txt"; then
    echo "test.sh: $release_build was configured with another compiler; making it anew"
    rm -rf "$release_build"
  fi
  cmake -S . -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DVEMTIC_BUILD_TESTS=ON -DVEMTIC_BUILD_BENCHMARKS=OFF -DVEMTIC_FUZZ=OFF -DVEMTIC_WERROR=ON >/dev/null
  cmake --build "$release_build" -j "$jobs" --target "${release_targets[@]}"
  step_done "GCC Release build ($release_tests tests)"
  run_ctest "$release_build" "GCC Release build ($release_tests tests)" "${release_ctest[@]+"${release_ctest[@]}"}"
  release_status=$ctest_status
  step_done "ctest (GCC Release build)"
fi

# Tests that skip themselves say why (a limit of this machine, a missing tool); the list
# comes before ctest's summary lines, which close the output. In CI a skip that is not one of
# the listed exceptions fails the run.
skipped_status=0
bash scripts/skipped-tests.sh "$build" || skipped_status=$?
if [ "${RELEASE:-1}" != 0 ]; then
  echo "in the GCC Release build:"
  bash scripts/skipped-tests.sh "$release_build" || skipped_status=$?
fi
echo "time per step ($jobs cores):"
printf '%s\n' "${step_lines[@]}"
rm -f "$times_file" "$times_file.cpu"
summary() { grep -E "tests passed, .* tests failed out of" "$1/ctest.out" | tail -1 || echo "ctest printed no summary"; }
echo "sanitizer build (Clang, ASan+UBSan): $(summary "$build")"
if [ "${RELEASE:-1}" != 0 ]; then echo "GCC Release build ($release_tests tests): $(summary "$release_build")"; fi
# The first step that failed gives the exit status, with its reason.
fail_with() { if [ "$1" != 0 ]; then echo "$2 (see above)"; exit "$1"; fi; }
fail_with "$fuzz_status" "fuzz targets found failures"
fail_with "$tsan_status" "the ThreadSanitizer run failed"
fail_with "$asan_status" "tests failed in the sanitizer build"
fail_with "$release_status" "tests failed in the GCC Release build"
fail_with "$skipped_status" "tests skipped in CI that may not skip there"
exit 0
