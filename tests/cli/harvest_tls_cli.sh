#!/usr/bin/env bash
# quillmoor-harvest with an nntps:// server: adding it, a whole run and a group list over TLS,
# and the refusal of a certificate made for another host or by an authority nobody trusts.
# Usage: harvest_tls_cli.sh HARVEST TEST_SERVER TLS_FRONT
set -u
harvest=$1
server_program=$2
front_program=$3
work=$(mktemp -d)
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/config_file.sh"
front=
stop_front() { [ -n "$front" ] && kill "$front" 2>/dev/null && wait "$front" 2>/dev/null; front=; }
cleanup() {
  stop_front
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
# start_front NAME: the front with certificate NAME (loopback, other-host, untrusted).
start_front() {
  stop_front
  : > "$work/front.txt"
  "$front_program" "$port" "$work/pki/$1.crt" "$work/pki/$1.key" > "$work/front.txt" &
  front=$!
  wait_for_line "$work/front.txt"
  tls_address=$(head -n 1 "$work/front.txt")
}

cd "$work"
mkdir -p pki no-system-store out
"$front_program" --make-certificates "$work/pki" > /dev/null
check "test certificates made" test -s pki/ca.crt
# Trust the test CA only; the system's authorities play no part.
export SSL_CERT_FILE=$work/pki/ca.crt SSL_CERT_DIR=$work/no-system-store

start_server --articles 3
port=${address##*:}
start_front loopback
check "the TLS front runs" test -n "$tls_address"

# The address is kept as typed: the scheme and port are part of the server's name.
printf '\n' | "$harvest" --add-server "$tls_address" > out.txt 2> err.txt
check "--add-server takes an nntps:// address" test $? -eq 0
check "--add-server reports it as typed" grep -qF "Added server $tls_address." out.txt
"$harvest" --add-group "$tls_address" alt.binaries.test > /dev/null 2>&1
check "--add-group finds it" test $? -eq 0
"$harvest" --list > out.txt 2> err.txt
check "--list shows it" grep -qxF "$tls_address" out.txt

# A whole run over TLS, with the traffic log.
write_config "$work/out/" "$tls_address"
"$harvest" --traffic-log > out.txt 2> err.txt
check "a TLS run that ends by itself exits 0" test $? -eq 0
check "connected over TLS" grep -qxF "$tls_address (connected)" out.txt
check "three files decoded over TLS" test "$(ls out/alt.binaries.test 2>/dev/null | wc -l)" -eq 3
check "position saved" grep -q "^    Group=alt.binaries.test,1003,0k,Expanded,Include$" quillmoor.cfg
check "the traffic log holds the plain commands" grep -q "  group alt.binari" txrxlog.log
check "the traffic log holds the plain replies" grep -q "  211 " txrxlog.log
check "no warning" test "$(grep -c "^quillmoor-harvest:" err.txt)" -eq 0

# The group list over TLS, into a file named after the address.
"$harvest" --groups "$tls_address" alt.binaries > out.txt 2> err.txt
check "--groups over TLS exits 0" test $? -eq 0
check "--groups prints the stored names" grep -qx "alt.binaries.test" out.txt
groups_file="nntps:__127.0.0.1:${tls_address##*:}"
check "the groups file is named after the address" test -s "$groups_file"

# A certificate for another host name: refused with the reason, never used in plain text.
rm -rf out/alt.binaries.test harvest.log decodes
start_front other-host
write_config "$work/out/" "$tls_address"
"$harvest" > out.txt 2> err.txt
status=$?
reason="certificate verify failed: IP address mismatch"
check "a refused server ends the run by itself (exit 0)" test $status -eq 0
check "the warning names the server and the reason" \
  grep -qxF "quillmoor-harvest: TLS connection to $tls_address refused: $reason" err.txt
check "the status says the connection failed" grep -qxF "$tls_address (connection failed)" out.txt
check "the log has the reason" grep -qF "$tls_address (TLS handshake failed: $reason)" harvest.log
check "nothing decoded" test ! -e out/alt.binaries.test

"$harvest" --groups "$tls_address" > out.txt 2> err.txt
check "--groups refused exits 2" test $? -eq 2
check "--groups gives the reason" \
  grep -qF "TLS connection to $tls_address refused: $reason" err.txt
check "--groups reports no connection" grep -qF "Could not connect to server $tls_address." err.txt

# A certificate from an authority that is not trusted.
start_front untrusted
"$harvest" --groups "$tls_address" > out.txt 2> err.txt
check "an untrusted authority is refused" \
  grep -qF "refused: certificate verify failed: unable to get local issuer certificate" err.txt

report "harvest over TLS"
