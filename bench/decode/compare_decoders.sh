#!/bin/bash
# Decodes the same 50 MB articles with quillmoor-decode and with other decoders, and prints
# each one's rate (MB of article text per second, best of several runs, each process timed from
# its start to its exit) and the ratios.
#   bench/decode/compare_decoders.sh [BUILD_DIR]      (default build/decode-release)
# Needs: sharutils (uuencode, uudecode), uudeview (uudeview), coreutils base64.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/decode-release}
[ -d "$build" ] && build=$(cd "$build" && pwd)  # the tools run in another directory
tool=$build/src/cli/quillmoor-decode
[ -x "$tool" ] || { echo "build $tool first (cmake --build $build --target quillmoor-decode)" >&2; exit 1; }
for needed in uuencode uudecode uudeview base64 python3; do
  command -v "$needed" >/dev/null || { echo "missing $needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
size=$((50 * 1000 * 1000))
runs=5

# Fixed-seed data sized so that each article comes to about 50 MB.
python3 -c "import random,sys; r=random.Random(2024); sys.stdout.buffer.write(r.randbytes(int(sys.argv[1])))" \
  $((size * 45 / 62)) >uu.data
python3 -c "import random,sys; r=random.Random(2025); sys.stdout.buffer.write(r.randbytes(int(sys.argv[1])))" \
  $((size * 57 / 78)) >b64.data
{ printf 'From: bench@example.invalid\nSubject: uu.data\n\n'; uuencode uu.data uu.data; } >uu.art
base64 -w 76 b64.data >b64.txt
{
  printf 'From: bench@example.invalid\nSubject: b64.data\nMIME-Version: 1.0\n'
  printf 'Content-Type: application/octet-stream; name="b64.data"\n'
  printf 'Content-Transfer-Encoding: base64\n\n'
  cat b64.txt
} >b64.art

source "$root/bench/decode/timing.sh"

cat uu.art b64.art >/dev/null  # warm the page cache
t_q=$(best_time "$tool" ../uu.art); check uu.data uu.data quillmoor-decode
uu_rate_50=$(rate uu.art "$t_q")
t_u=$(best_time uudecode ../uu.art); check uu.data uu.data uudecode
t_v=$(best_time uudeview -i -q -o ../uu.art); check uu.data uu.data uudeview
r_q=$(rate uu.art "$t_q"); r_u=$(rate uu.art "$t_u"); r_v=$(rate uu.art "$t_v")
echo "uuencode, $(stat -c %s uu.art) bytes of article:"
printf '  %-18s %8s MB/s\n' quillmoor-decode "$r_q" uudecode "$r_u" uudeview "$r_v"
printf '  ratio to uudecode: %.2f   ratio to uudeview: %.2f\n' \
  "$(echo "$r_q / $r_u" | bc -l)" "$(echo "$r_q / $r_v" | bc -l)"

t_q=$(best_time "$tool" ../b64.art); check b64.data b64.data quillmoor-decode
t_b=$(best_time sh -c 'base64 -d ../b64.txt > b64.data'); check b64.data b64.data "base64 -d"
r_q=$(rate b64.art "$t_q"); r_b=$(rate b64.txt "$t_b")
echo "base64 MIME, $(stat -c %s b64.art) bytes of article:"
printf '  %-18s %8s MB/s\n' quillmoor-decode "$r_q" "base64 -d" "$r_b"
printf '  ratio to base64 -d: %.2f\n' "$(echo "$r_q / $r_b" | bc -l)"

# Linearity: the same decoder over the first half of the article; the rates should match.
head -c $((size / 2)) uu.art >uu-half.art
printf '\n`\nend\n' >>uu-half.art
t_h=$(best_time "$tool" ../uu-half.art)
echo "linearity (uuencode): $(rate uu-half.art "$t_h") MB/s at 25 MB, $uu_rate_50 MB/s at 50 MB"
