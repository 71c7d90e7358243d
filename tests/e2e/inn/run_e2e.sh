#!/bin/bash
# End-to-end harvest against a real news server on 127.0.0.1:119.
#
#   QUILLMOOR_HARVEST=/path/to/quillmoor-harvest tests/e2e/inn/run_e2e.sh
#   tests/e2e/inn/run_e2e.sh --server-only     # server and postings only
#
# Steps: start INN with an empty spool, post the test articles (real
# encoders), read them back, write quillmoor.cfg and a filter file into a
# fresh working directory, run the harvester there, and judge its output
# against the manifest; then the same harvest over TLS (nntps://), and the
# refusal of a certificate made for another host. Ends with the line
# "N passed, N failed".
#
# Environment:
#   QUILLMOOR_HARVEST    the harvester binary (required unless --server-only)
#   QM_HARVEST_TIMEOUT   seconds before the harvester is killed (default 300)
#   QM_E2E_WORKDIR       where to put everything (default: a new /tmp folder)
#   QM_E2E_KEEP_SERVER=0 stop the news server at the end (default: leave it up)
#   QM_E2E_TLS=0         skip the harvests over TLS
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
[ "${QM_E2E_TLS:-1}" = 0 ] && finish

# check NAME COMMAND...: one line of the tally.
check() {
    if "${@:2}"; then echo "PASS: $1"; else echo "FAIL: $1"; fi | tee -a "$TALLY"
}
TLS_ADDRESS=nntps://127.0.0.1:$QM_TLS_PORT
OTHER_ADDRESS=nntps://127.0.0.1:$QM_TLS_OTHER_PORT
# harvest_dir DIR ADDRESS: a working directory with the configuration above, for ADDRESS.
harvest_dir() {
    mkdir -p "$1/out" "$1/parts" "$1/no-system-store"
    cp "$H/demo.flt" "$1/demo.flt"
    sed -e "s|$H/|$1/|g" -e "s|^    Name=.*|    Name=$2,,|" "$WORK/quillmoor.cfg.before" >"$1/quillmoor.cfg"
}
# in_tls_dir DIR COMMAND...: runs in DIR trusting the test CA only.
in_tls_dir() {
    (cd "$1" && SSL_CERT_FILE=$QM_TLS_DIR/ca.crt SSL_CERT_DIR=$1/no-system-store \
        exec timeout -k 10 "${QM_HARVEST_TIMEOUT:-300}" "${@:2}") </dev/null
}

echo "== harvest over TLS from $TLS_ADDRESS"
T=$WORK/harvest-tls
harvest_dir "$T" "$TLS_ADDRESS"
in_tls_dir "$T" "$QUILLMOOR_HARVEST" --traffic-log >"$T/stdout" 2>"$T/stderr"
rc=$?
echo "harvester exited with status $rc (output: $T/stdout, $T/stderr)"
tail -n 5 "$T/stdout" | sed 's/^/  | /'
QM_E2E_NESTED=1 "$QM_PYTHON" "$HERE/verify_harvest.py" --manifest "$WORK/posted/manifest.json" \
    --harvest-dir "$T" --exit-code "$rc" | sed -E 's/^(PASS|FAIL): /\1: [TLS] /' | tee -a "$TALLY"
[ "${PIPESTATUS[0]}" -le 1 ] || echo "FAIL: [TLS] verify_harvest.py crashed" | tee -a "$TALLY"
check "[TLS] connected to $TLS_ADDRESS" grep -qxF "$TLS_ADDRESS (connected)" "$T/stdout"
# The traffic log holds the NNTP lines in the clear (the hex dump's text column),
# and no TLS record (a row starting with type 0x16/0x17 and version 3.x).
check "[TLS] traffic log holds the plain GROUP command" grep -q "  group alt\.binari" "$T/txrxlog.log"
check "[TLS] traffic log holds the plain 211 reply" grep -qE "  211 [0-9]" "$T/txrxlog.log"
check "[TLS] traffic log holds no TLS record" \
    test "$(grep -cE '^1[67] 03 0[1-4] ' "$T/txrxlog.log")" -eq 0

in_tls_dir "$T" "$QUILLMOOR_HARVEST" --groups "$TLS_ADDRESS" quillmoor >"$T/groups.out" 2>"$T/groups.err"
rc=$?
check "[TLS] --groups over TLS exits 0 (got $rc)" test "$rc" -eq 0
check "[TLS] --groups lists $QM_GROUP" grep -qxF "$QM_GROUP" "$T/groups.out"
check "[TLS] groups file named after the address" test -s "$T/nntps:__127.0.0.1:$QM_TLS_PORT"

echo "== refusals: a certificate for $QM_TLS_OTHER_HOST on $OTHER_ADDRESS, an unknown CA"
R=$WORK/harvest-tls-refused
harvest_dir "$R" "$OTHER_ADDRESS"
in_tls_dir "$R" "$QUILLMOOR_HARVEST" >"$R/stdout" 2>"$R/stderr"
rc=$?
reason="certificate verify failed: IP address mismatch"
check "[TLS refused] the run ends by itself, exit 0 (got $rc)" test "$rc" -eq 0
check "[TLS refused] the tool warns with the reason" \
    grep -qxF "quillmoor-harvest: TLS connection to $OTHER_ADDRESS refused: $reason" "$R/stderr"
check "[TLS refused] the log names the reason" \
    grep -qF "$OTHER_ADDRESS (TLS handshake failed: $reason)" "$R/harvest.log"
check "[TLS refused] the status says the connection failed" \
    grep -qxF "$OTHER_ADDRESS (connection failed)" "$R/stdout"
check "[TLS refused] nothing written below OutputDir" test -z "$(find "$R/out" -type f)"
check "[TLS refused] harvest position unchanged" grep -q "^    Group=$QM_GROUP,0," "$R/quillmoor.cfg"

in_tls_dir "$R" "$QUILLMOOR_HARVEST" --groups "nntps://localhost:$QM_TLS_OTHER_PORT" >"$R/groups.out" 2>"$R/groups.err"
rc=$?
check "[TLS refused] --groups by host name exits 2 (got $rc)" test "$rc" -eq 2
check "[TLS refused] --groups names the host name mismatch" \
    grep -qF "refused: certificate verify failed: hostname mismatch" "$R/groups.err"
(cd "$R" && env -u SSL_CERT_FILE -u SSL_CERT_DIR "$QUILLMOOR_HARVEST" --groups "$TLS_ADDRESS") \
    >"$R/untrusted.out" 2>"$R/untrusted.err" </dev/null
rc=$?
check "[TLS refused] the test CA is unknown to the system store, exit 2 (got $rc)" test "$rc" -eq 2
# nnrpd sends the CA with its certificate, so OpenSSL names the self-signed root.
check "[TLS refused] an unknown CA is named as such" grep -qE "refused: certificate verify \
failed: (self-signed certificate in certificate chain|unable to get local issuer certificate)" \
    "$R/untrusted.err"
finish
