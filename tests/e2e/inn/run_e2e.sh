#!/bin/bash
# End-to-end harvest against a real news server on 127.0.0.1:119.
#
#   QUILLMOOR_HARVEST=/path/to/quillmoor-harvest tests/e2e/inn/run_e2e.sh
#   tests/e2e/inn/run_e2e.sh --server-only     # server and postings only
#
# Steps: start INN with an empty spool, post the test articles (real
# encoders), read them back, write quillmoor.cfg and a filter file into a
# fresh working directory, run the harvester there, and judge its output
# against the manifest. Ends with the line "N passed, N failed".
#
# Environment:
#   QUILLMOOR_HARVEST    the harvester binary (required unless --server-only)
#   QM_HARVEST_TIMEOUT   seconds before the harvester is killed (default 300)
#   QM_E2E_WORKDIR       where to put everything (default: a new /tmp folder)
#   QM_E2E_KEEP_SERVER=0 stop the news server at the end (default: leave it up)
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/env.sh"

SERVER_ONLY=0
for arg in "$@"; do
    case $arg in
        --server-only) SERVER_ONLY=1 ;;
        *) echo "usage: QUILLMOOR_HARVEST=/path/to/quillmoor-harvest $0 [--server-only]" >&2; exit 2 ;;
    esac
done

fatal() {
    echo "E2E ERROR: $*" >&2
    echo "0 passed, 1 failed"
    exit 1
}

if ((SERVER_ONLY == 0)); then
    # Never pass by accident: without a harvester there is nothing to judge.
    if [ -z "${QUILLMOOR_HARVEST:-}" ]; then
        fatal "QUILLMOOR_HARVEST is not set; point it at the quillmoor-harvest binary, e.g.
    QUILLMOOR_HARVEST=\$PWD/build/quillmoor-harvest $0
(or run '$0 --server-only' to test just the news server and the postings)"
    fi
    QUILLMOOR_HARVEST=$(readlink -f "$QUILLMOOR_HARVEST") || true
    [ -f "$QUILLMOOR_HARVEST" ] && [ -x "$QUILLMOOR_HARVEST" ] ||
        fatal "QUILLMOOR_HARVEST='$QUILLMOOR_HARVEST' is not an executable file"
fi

WORK=${QM_E2E_WORKDIR:-$(mktemp -d /tmp/quillmoor-e2e.XXXXXX)}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
export QM_E2E_LOGDIR=$WORK/logs QM_E2E_NESTED=1
mkdir -p "$QM_E2E_LOGDIR"
echo "== work folder: $WORK"

TALLY=$WORK/tally.txt
: >"$TALLY"
finish() {
    local passed failed
    passed=$(grep -c '^PASS:' "$TALLY")
    failed=$(grep -c '^FAIL:' "$TALLY")
    echo
    echo "== summary"
    grep '^FAIL:' "$TALLY" || echo "all checks passed"
    [ "${QM_E2E_KEEP_SERVER:-1}" = 0 ] && "$HERE/stop.sh" >/dev/null
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ] && [ "$passed" -gt 0 ]
    exit $?
}

echo "== news server"
"$HERE/setup.sh" --fresh || fatal "setup.sh failed"

echo "== posting"
"$QM_PYTHON" "$HERE/post_articles.py" --workdir "$WORK/posted" || fatal "post_articles.py failed"

echo "== reading back over NNTP"
"$QM_PYTHON" "$HERE/check_server.py" --workdir "$WORK/posted" | tee -a "$TALLY"
if grep -q '^FAIL:' "$TALLY"; then
    echo "the server does not hold what was posted; not running the harvester"
    finish
fi
((SERVER_ONLY)) && finish

echo "== harvest"
H=$WORK/harvest
mkdir -p "$H/out" "$H/parts"
printf '%s\n' "spammer@example.invalid" >"$H/demo.flt"
# The reader wants every one of these lines, in this order, indented by four.
cat >"$H/quillmoor.cfg" <<EOF
#
# Abandon all hope, Ye who edit here
#

Config
    OutputDir=$H/out/
    PartsDir=$H/parts/
    NetscapeDir=
    FilterFile=$H/demo.flt
    LogFile=$H/harvest.log
    PostProcessCommand=
    MaxDownloadSize=0
    MaxNumArticles=0
    MaxPartAge=7
    LineCullAmount=5
    SmallIcons=0
    HeaderCacheSize=16
    ThreadPriority=0
    FilteringEnabled=1
    PartsEnabled=1
    MaxNumParts=50
    PostProcessEnabled=0
    LoggingEnabled=1
    ViewAllFiles=0
    HideOnMin=0
    UnAttendedMode=0
    NumLoops=0
    InterLoopWait=0
    BandWidthLimit=100000000.000000
    NumServers=1
Server
    Name=$QM_NNTP_HOST,,
    NumGroups=1
    Group=$QM_GROUP,0,0k,Expanded,Include

EOF
cp "$H/quillmoor.cfg" "$WORK/quillmoor.cfg.before"

echo "running $QUILLMOOR_HARVEST in $H (timeout ${QM_HARVEST_TIMEOUT:-300} s)"
started=$(date +%s)
(cd "$H" && exec timeout -k 10 "${QM_HARVEST_TIMEOUT:-300}" "$QUILLMOOR_HARVEST") \
    >"$WORK/harvest.stdout" 2>&1 </dev/null
rc=$?
echo "harvester exited with status $rc after $(($(date +%s) - started)) s (output: $WORK/harvest.stdout)"
((rc == 124)) && echo "the harvester was killed at the timeout"
tail -n 20 "$WORK/harvest.stdout" | sed 's/^/  | /'

echo "== judging the harvest"
"$QM_PYTHON" "$HERE/verify_harvest.py" --manifest "$WORK/posted/manifest.json" \
    --harvest-dir "$H" --exit-code "$rc" | tee -a "$TALLY"
[ "${PIPESTATUS[0]}" -le 1 ] || echo "FAIL: verify_harvest.py crashed" | tee -a "$TALLY"
finish
