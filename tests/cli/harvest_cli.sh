#!/usr/bin/env bash
# quillmoor-harvest as a user meets it: refusals, a whole run, and a stop by signal.
# Usage: harvest_cli.sh HARVEST TEST_SERVER
set -u
harvest=$1
server_program=$2
work=$(mktemp -d)
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/config_file.sh"
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
# No configuration: a clear message and exit status 2.
"$harvest" > out.txt 2> err.txt
check "no configuration exits 2" test $? -eq 2
check "no configuration is explained" grep -q "cannot read quillmoor.cfg" err.txt

# An output directory that does not exist: refused, and the configuration is written back.
write_config "$work/missing/" "127.0.0.1:1"
"$harvest" > out.txt 2> err.txt
check "missing output directory exits 2" test $? -eq 2
check "missing output directory is explained" \
  grep -q "The currently selected output directory does not exist!" err.txt
check "configuration written back" grep -q "^    Name=127.0.0.1:1,," quillmoor.cfg
check "written back as the program writes it" grep -q "^    BandWidthLimit=0.000000$" quillmoor.cfg

# A whole run against the test news server.
start_server --articles 3
mkdir -p "$work/out"
write_config "$work/out/" "$address"
"$harvest" > out.txt 2> err.txt
check "a run that ends by itself exits 0" test $? -eq 0
check "plain status lines when not on a terminal" grep -q "^$address (connected)$" out.txt
check "the end of the run is shown" grep -q "^Download Completed$" out.txt
check "three files decoded" test "$(ls "$work/out/alt.binaries.test" | wc -l)" -eq 3
check "position saved" grep -q "^    Group=alt.binaries.test,1003,0k,Expanded,Include$" quillmoor.cfg

# Article numbers beyond 32 bits: harvested, and the position written and read back.
rm -f harvest.log
write_config "$work/out/" "$address" "Group=alt.binaries.large.numbers,4999999998,0k,Expanded,Include"
"$harvest" > out.txt 2> err.txt
check "large numbers: the run exits 0" test $? -eq 0
check "large numbers: the two newer articles decoded" \
  test "$(ls "$work/out/alt.binaries.large.numbers" | tr '\n' ' ')" = "large2.bin large3.bin "
check "large numbers: position saved" \
  grep -q "^    Group=alt.binaries.large.numbers,5000000000,0k,Expanded,Include$" quillmoor.cfg
"$harvest" > out.txt 2> err.txt
check "large numbers: a second run finds nothing new" \
  test "$(grep -c "Processing article" harvest.log)" -eq 2
check "large numbers: position kept" \
  grep -q "^    Group=alt.binaries.large.numbers,5000000000,0k,Expanded,Include$" quillmoor.cfg
stop_server

# SIGTERM is Stop: the run ends early, exit status 1, the position kept so far. A stop that
# lands in an article which produced a file leaves the position at the group's last article;
# anywhere else it is the article before the one in work, or that article once it is finished.
rm -rf "$work/out/alt.binaries.test" decodes harvest.log
start_server --articles 3000 --slow-bodies 5
write_config "$work/out/" "$address"
"$harvest" > out.txt 2> err.txt &
run=$!
for _ in $(seq 1200); do grep -q "decoded" harvest.log 2>/dev/null && break; sleep 0.05; done
kill -TERM "$run"
wait "$run"
check "a stopped run exits 1" test $? -eq 1
position=$(sed -n 's/^    Group=alt.binaries.test,\([0-9]*\),.*/\1/p' quillmoor.cfg)
decoded=$(ls "$work/out/alt.binaries.test" | wc -l)
check "stopped before the end of the group" test "$decoded" -lt 3000
check "stopped after some articles" test "$decoded" -gt 0
in_work=$(sed -n 's/^Processing article \([0-9]*\):$/\1/p' harvest.log | tail -n 1)
# The log from the last article in work onwards: did it produce a file?
produced=$(sed -n "/^Processing article $in_work:\$/,\$p" harvest.log | grep -c '^   decoded "')
if [ "$produced" -gt 0 ]; then
  expected=4000
else
  expected="$((in_work - 1)) $in_work"
fi
check "the position is one the stop may leave ($expected), got ${position:-none}" \
  grep -qw -- "${position:-none}" <<< "$expected"

report "harvest command line"
