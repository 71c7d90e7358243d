#!/bin/bash
# Shows that run_e2e.sh passes a correct harvest and fails wrong ones, using
# a stand-in harvester (the real one is tested by run_e2e.sh itself).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
passed=0 failed=0
expect() { # NAME BREAK-MODE WANTED-EXIT PATTERN-IN-OUTPUT
    local out rc work
    work=$(mktemp -d /tmp/quillmoor-selftest.XXXXXX)
    # The stand-in speaks no TLS; the TLS harvests are the real harvester's alone.
    out=$(QM_E2E_TLS=0 QM_E2E_WORKDIR=$work STANDIN_BREAK=$2 QUILLMOOR_HARVEST=$HERE/standin_harvest.py \
        "$HERE/../run_e2e.sh" 2>&1)
    rc=$?
    rm -rf "$work"
    if [ "$rc" = "$3" ] && grep -q -- "$4" <<<"$out"; then
        echo "PASS: $1"; passed=$((passed + 1))
    else
        echo "FAIL: $1 (exit $rc)"; echo "$out" | tail -n 25 | sed 's/^/  | /'; failed=$((failed + 1))
    fi
}
expect "correct harvest passes" "" 0 "^0 failed\|, 0 failed$"
expect "repost written twice is caught" repost 1 "^FAIL: alpha.bin repost not written a second time"
expect "filtered sender's file is caught" filter 1 "^FAIL: foxtrot.bin from the filtered sender not written"
expect "wrong harvest position is caught" position 1 "^FAIL: harvest position"
expect "missing multipart file is caught" missing 1 "^FAIL: delta.bin decoded"
out=$(env -u QUILLMOOR_HARVEST "$HERE/../run_e2e.sh" 2>&1); rc=$?
if [ "$rc" != 0 ] && grep -q "QUILLMOOR_HARVEST is not set" <<<"$out"; then
    echo "PASS: unset QUILLMOOR_HARVEST fails loudly"; passed=$((passed + 1))
else
    echo "FAIL: unset QUILLMOOR_HARVEST fails loudly (exit $rc)"; failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
