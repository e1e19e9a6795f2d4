#!/bin/sh
# Short runs of the zaps and the multi-screen openings under LeakSanitizer; any leak left after
# the libraries' one-time allocations (bench/lsan.supp) is ours and fails the run.
# Usage: bench/run_leak_check.sh [BUILD_DIR]   (needs a display: run it under xvfb-run)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
# Plug-ins that libraries unload at exit would leave the blocks their globals still point to
# as leaks of an unknown module; keeping every module loaded keeps those globals as roots.
shim="$build/bench/keep_modules.so"
printf 'int dlclose(void *handle) { (void)handle; return 0; }\n' |
    cc -shared -fPIC -x c -o "$shim" -
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=1"
export LD_PRELOAD="$shim${LD_PRELOAD:+ $LD_PRELOAD}"
status=0
"$build/bench/multi_bench_lsan" zaps --count 30 || status=1
"$build/bench/multi_bench_lsan" cycles --count 10 || status=1
if [ "$status" -eq 0 ]; then echo "leak check: no leak from our code"; else echo "leak check: leaks found"; fi
exit "$status"
