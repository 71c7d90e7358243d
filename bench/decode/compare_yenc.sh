#!/bin/bash
# Decodes the same 50 MB yEnc article with quillmoor-decode and with python3-sabyenc's SIMD
# decoder, and prints each one's rate (MB of article text per second, best of several runs)
# and the ratio. Both are timed as processes from start to exit, each reading the article and
# writing the file; sabyenc's decoding call alone is timed inside its process as well, once as
# the first call (whose output lands in memory not touched before: page faults are dear on
# this virtual machine) and as the best of three more calls on the same text (where the
# allocator may hand back memory already touched). The same is done for a 20 MB article.
#   bench/decode/compare_yenc.sh [BUILD_DIR]      (default build/decode-release)
# Needs: python3-sabyenc (Debian's /usr/bin/python3), python3 for the timing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/decode-release}
[ -d "$build" ] && build=$(cd "$build" && pwd)
tool=$build/src/cli/quillmoor-decode
[ -x "$tool" ] || { echo "build $tool first (cmake --build $build --target quillmoor-decode)" >&2; exit 1; }
debian_python=/usr/bin/python3
"$debian_python" -c 'import sabyenc3' 2>/dev/null || { echo "missing python3-sabyenc" >&2; exit 1; }
command -v python3 >/dev/null || { echo "missing python3" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
runs=5

# Fixed-seed data sized so that the articles come to about 50 and 20 MB, encoded by sabyenc
# itself in lines of 128 characters.
"$debian_python" - <<'PY'
import random, sabyenc3
for name, size in (("y", 48_400_000), ("y20", 19_360_000)):
    data = random.Random(2026).randbytes(size)
    open(name + ".data", "wb").write(data)
    encoded, crc = sabyenc3.encode(data)
    with open(name + ".art", "wb") as out:
        out.write(b"From: bench@example.invalid\nSubject: \"%s.data\" yEnc (1/1)\n\n" % name.encode())
        out.write(b"=ybegin line=128 size=%d name=%s.data\r\n" % (len(data), name.encode()))
        out.write(encoded)
        out.write(b"\r\n=yend size=%d crc32=%08x\r\n" % (len(data), crc))
PY

# The sabyenc side: read the article, decode (the call checks the CRC), write the file. The
# decoder takes the article as the list of pieces a socket delivers; handed one 50 MB piece it
# runs at a twentieth of its speed, so it gets pieces of 16 KiB, its fastest here.
cat >sabyenc_decode.py <<'PY'
import sys, time, sabyenc3
text = open(sys.argv[1], "rb").read()
pieces = [text[i:i + 16384] for i in range(0, len(text), 16384)]
start = time.perf_counter()
data, name, crc_ok = sabyenc3.decode_usenet_chunks(pieces)
elapsed = time.perf_counter() - start
open(name, "wb").write(data)
if len(sys.argv) > 2:
    del data
    repeated = None
    for _ in range(3):
        start = time.perf_counter()
        again = sabyenc3.decode_usenet_chunks(pieces)
        took = time.perf_counter() - start
        repeated = took if repeated is None else min(repeated, took)
        crc_ok = crc_ok and again[2]
        del again
    open(sys.argv[2], "w").write(f"{elapsed:.6f} {repeated:.6f} {crc_ok}\n")
PY

source "$root/bench/decode/timing.sh"

cat y.art y20.art >/dev/null  # warm the page cache
# compare NAME: both decoders on NAME.art.
compare() {
  local t_q t_s t_call t_again r_q r_s r_c r_a
  t_q=$(best_time "$tool" "../$1.art"); check "$1.data" "$1.data" quillmoor-decode
  t_s=$(best_time "$debian_python" ../sabyenc_decode.py "../$1.art"); check "$1.data" "$1.data" sabyenc
  # The decoding call alone, best of the runs.
  : >calls.txt
  for _ in $(seq $runs); do
    (cd out && "$debian_python" ../sabyenc_decode.py "../$1.art" ../call.txt) && cat call.txt >>calls.txt
  done
  grep -qv True calls.txt && { echo "sabyenc reports a CRC error" >&2; exit 1; }
  t_call=$(cut -d' ' -f1 calls.txt | sort -n | head -1)
  t_again=$(cut -d' ' -f2 calls.txt | sort -n | head -1)
  r_q=$(rate "$1.art" "$t_q"); r_s=$(rate "$1.art" "$t_s")
  r_c=$(rate "$1.art" "$t_call"); r_a=$(rate "$1.art" "$t_again")
  echo "yEnc, $(stat -c %s "$1.art") bytes of article:"
  printf '  %-42s %8s MB/s\n' "quillmoor-decode (process)" "$r_q" \
    "sabyenc3 (process)" "$r_s" "sabyenc3 (decoding call, first)" "$r_c" \
    "sabyenc3 (decoding call, best repeated)" "$r_a"
  printf '  ratio to sabyenc3: process %.2f, first call %.2f, repeated call %.2f\n' \
    "$(echo "$r_q / $r_s" | bc -l)" "$(echo "$r_q / $r_c" | bc -l)" "$(echo "$r_q / $r_a" | bc -l)"
}
compare y
compare y20
