# Shared by the decoder comparisons: timing whole processes and turning the times into rates.
# shellcheck shell=bash
# Needs $runs set by the caller.

# best_time COMMAND...: the shortest wall time of $runs runs, in seconds, from the start of the
# command's process to its exit; each run in a fresh directory "out", so that no output or
# history is left from the run before. The process is started from python3 (vfork) rather than
# from a subshell: forking the shell itself took 10 to 13 ms on the development machine, the
# same for every tool, which hid a good part of the differences between them.
best_time() {
  python3 - "$runs" "$@" <<'PY'
import os, shutil, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    shutil.rmtree("out", ignore_errors=True)
    os.mkdir("out")
    start = time.perf_counter()
    subprocess.run(command, cwd="out", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"{best:.6f}")
PY
}
rate() { echo "scale=1; $(stat -c %s "$1") / 1000000 / $2" | bc -l; }
check() { cmp -s "out/$1" "$2" || { echo "wrong output from $3" >&2; exit 1; }; }
