#!/bin/bash
# Brings up a loopback-only INN news server for the end-to-end harvest tests.
#
#   setup.sh           install what is missing, configure, start (or reuse) innd
#   setup.sh --fresh   the same, but empty spool, overview and history first so
#                      that every test group starts again at article 1
#
# Readers on 127.0.0.1:119 need no login; a second nnrpd on 127.0.0.1:1119
# (QM_AUTH_PORT) refuses everything but AUTHINFO until the test user logs in.
# Two more speak TLS from the first byte: 127.0.0.1:5563 (QM_TLS_PORT) with a
# certificate for 127.0.0.1 and localhost, 127.0.0.1:5564 (QM_TLS_OTHER_PORT)
# with one for another host name, both from a test CA in QM_TLS_DIR.
# The server has no peers: it neither feeds nor is fed by any other host.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/env.sh"

log() { echo "[inn-setup] $*"; }
die() { echo "[inn-setup] ERROR: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "run as root: it installs packages and manages innd"

FRESH=0
for arg in "$@"; do
    case $arg in
        --fresh) FRESH=1 ;;
        *) die "unknown option '$arg' (usage: setup.sh [--fresh])" ;;
    esac
done

AUTH_READERS=$INN_ETC/readers-quillmoor-auth.conf
AUTH_PASSWD=$INN_ETC/quillmoor.passwd
STATE_SUM=$INN_RUN/quillmoor-config.sum
LOGDIR=${QM_E2E_LOGDIR:-/tmp/quillmoor-e2e}
mkdir -p "$LOGDIR"

pkg_ok() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

# set_inn_conf KEY VALUE: set (or uncomment and set) one inn.conf parameter.
set_inn_conf() {
    local f=$INN_ETC/inn.conf
    if grep -qE "^#?[[:space:]]*$1:" "$f"; then
        sed -i -E "s|^#?[[:space:]]*$1:.*|$1: $2|" "$f"
    else
        printf '%s: %s\n' "$1" "$2" >>"$f"
    fi
}
unset_inn_conf() { sed -i -E "s|^($1:.*)|#\1|" "$INN_ETC/inn.conf"; }

install_packages() {
    local need=() p
    for p in inn2 sharutils uudeview mpack python3 openssl; do
        pkg_ok "$p" || need+=("$p")
    done
    if ((${#need[@]})); then
        log "installing: ${need[*]} (log: $LOGDIR/apt.log)"
        export DEBIAN_FRONTEND=noninteractive
        apt-cache show inn2 >/dev/null 2>&1 || apt-get update -q >>"$LOGDIR/apt.log" 2>&1
        # inn2's postinst fails when the host name has no domain, so this may
        # stop half way; inn.conf is unpacked by then and is fixed below.
        apt-get install -y -q -o Dpkg::Options::=--force-confdef \
            -o Dpkg::Options::=--force-confold "${need[@]}" >>"$LOGDIR/apt.log" 2>&1 ||
            log "apt-get install reported an error; finishing the configuration by hand"
        # inn.conf belongs to inn2-inews; bring it back if it was deleted by hand.
        [ -f "$INN_ETC/inn.conf" ] || apt-get install -y -q --reinstall \
            -o Dpkg::Options::=--force-confmiss inn2-inews >>"$LOGDIR/apt.log" 2>&1 || true
        [ -f "$INN_ETC/inn.conf" ] || { tail -20 "$LOGDIR/apt.log" >&2; die "inn2 did not unpack"; }
        set_inn_conf domain "$QM_DOMAIN"
        dpkg --configure -a >>"$LOGDIR/apt.log" 2>&1 || { tail -20 "$LOGDIR/apt.log" >&2; die "dpkg --configure -a failed"; }
        for p in "${need[@]}"; do pkg_ok "$p" || die "package $p is not installed"; done
    fi
    "$QM_PYTHON" -W ignore -c 'import nntplib' 2>/dev/null ||
        die "$QM_PYTHON has no nntplib (set QM_PYTHON to a python3 of 3.12 or older)"
}

config_sum() {
    cat "$INN_ETC/inn.conf" "$INN_ETC/incoming.conf" "$INN_ETC/newsfeeds" \
        "$INN_ETC/readers.conf" "$AUTH_READERS" "$AUTH_PASSWD" 2>/dev/null | sha256sum | cut -d' ' -f1
}

configure_inn() {
    set_inn_conf domain "$QM_DOMAIN"
    set_inn_conf pathhost "news.$QM_DOMAIN"
    # Listen on IPv4 loopback only; with bindaddress6 unset no IPv6 socket exists.
    set_inn_conf bindaddress 127.0.0.1
    unset_inn_conf bindaddress6
    set_inn_conf port 119
    # Test articles may carry old dates and big bodies.
    set_inn_conf artcutoff 0
    set_inn_conf maxartsize 20000000
    set_inn_conf localmaxartsize 20000000
    set_inn_conf doinnwatch false

    # No peers at all: every connection, loopback included, goes straight to
    # nnrpd (the harvester never sends MODE READER) and nobody may feed us.
    cat >"$INN_ETC/incoming.conf" <<'EOF'
# Quillmoor end-to-end tests: no feeding peers; every client is a reader.
streaming:          true
max-connections:    8
EOF
    # Nothing is fed onward, not even to local channels.
    cat >"$INN_ETC/newsfeeds" <<'EOF'
# Quillmoor end-to-end tests: no outgoing feeds.
ME:!*/!local::
EOF
    cat >"$INN_ETC/readers.conf" <<'EOF'
# Quillmoor end-to-end tests: anonymous read and post from loopback only.
auth "loopback" {
    hosts: "localhost, 127.0.0.1, ::1, stdin"
    default: "<loopback>"
}
access "loopback" {
    users: "<loopback>"
    newsgroups: "*"
    access: RPA
}
EOF
    cat >"$AUTH_READERS" <<EOF
# Quillmoor end-to-end tests: the login port; no identity without AUTHINFO.
auth "password" {
    hosts: "localhost, 127.0.0.1, ::1"
    auth: "ckpasswd -f $AUTH_PASSWD"
}
access "password" {
    users: "$QM_AUTH_USER"
    newsgroups: "*"
    access: R
}
EOF
    # Keep the hash when the password is unchanged, so the checksum stays put.
    if ! [ -f "$AUTH_PASSWD" ] || ! "$QM_PYTHON" -W ignore - "$AUTH_PASSWD" "$QM_AUTH_USER" "$QM_AUTH_PASS" <<'EOF'
import crypt, sys
path, user, pw = sys.argv[1:]
for line in open(path):
    u, _, h = line.rstrip("\n").partition(":")
    if u == user and crypt.crypt(pw, h.split(":")[0]) == h.split(":")[0]:
        sys.exit(0)
sys.exit(1)
EOF
    then
        "$QM_PYTHON" -W ignore -c 'import crypt, sys; print(sys.argv[1] + ":" + crypt.crypt(sys.argv[2], crypt.mksalt(crypt.METHOD_SHA512)))' \
            "$QM_AUTH_USER" "$QM_AUTH_PASS" >"$AUTH_PASSWD"
    fi
    chown news:news "$AUTH_PASSWD" "$AUTH_READERS"
    chmod 640 "$AUTH_PASSWD"
}

pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
pid_of() { [ -f "$1" ] && tr -dc '0-9' <"$1" || true; }

# greeting PORT: succeeds when a server on 127.0.0.1:PORT greets with 200 or 201.
greeting() {
    local line
    # The braces keep the redirection of stderr from sticking to the shell.
    { exec 3<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null || return 1
    IFS= read -r -t 10 line <&3 || line=
    printf 'QUIT\r\n' >&3 2>/dev/null || true
    exec 3<&- 3>&-
    [[ $line == 20[01]* ]]
}

wait_pid_gone() { # PID SECONDS
    local i
    for ((i = 0; i < $2 * 10; i++)); do pid_alive "$1" || return 0; sleep 0.1; done
    return 1
}

stop_auth_nnrpd() {
    local pid
    pid=$(pid_of "$INN_RUN/nnrpd-$QM_AUTH_PORT.pid")
    if pid_alive "$pid"; then
        kill -TERM "$pid"
        wait_pid_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$INN_RUN/nnrpd-$QM_AUTH_PORT.pid"
}

stop_innd() {
    local pid
    pid=$(pid_of "$INN_RUN/innd.pid")
    if pid_alive "$pid"; then
        log "stopping innd (pid $pid)"
        su news -s /bin/sh -c "$INN_BIN/ctlinnd -t 20 shutdown 'quillmoor e2e restart'" >/dev/null 2>&1 || true
        if ! wait_pid_gone "$pid" 30; then
            log "innd ignored shutdown; terminating pid $pid"
            kill -TERM "$pid" 2>/dev/null || true
            wait_pid_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    pid=$(pid_of "$INN_RUN/innwatch.pid")
    if pid_alive "$pid"; then kill -TERM "$pid" 2>/dev/null || true; fi
    rm -f "$INN_RUN/innd.pid" "$INN_RUN/innwatch.pid" "$STATE_SUM"
}

# Forget every article: empty spool, overview and history, fresh active file.
reset_spool() {
    log "emptying spool, overview and history"
    rm -rf "${INN_SPOOL:?}/articles/"* "${INN_SPOOL:?}/overview/"* "$INN_SPOOL/tradspool.map"
    rm -f "$INN_DB"/history*
    install -m 664 -o news -g news /dev/null "$INN_DB/history"
    su news -s /bin/sh -c "cd $INN_DB && $INN_BIN/makedbz -i -o -s 10000" ||
        die "makedbz failed"
    install -m 644 -o news -g news /usr/lib/news/examples/active "$INN_DB/active"
    install -m 644 -o news -g news /dev/null "$INN_DB/active.times"
    local g
    for g in "$QM_GROUP" "$QM_GROUP2"; do
        printf '%s 0000000000 0000000001 y\n' "$g" >>"$INN_DB/active"
    done
}

start_innd() {
    install -d -m 775 -o news -g news "$INN_RUN"
    log "starting innd as news (log: $LOGDIR/rc.news.log)"
    su news -s /bin/sh -c "$INN_BIN/rc.news" >"$LOGDIR/rc.news.log" 2>&1 ||
        { cat "$LOGDIR/rc.news.log" >&2; die "rc.news failed"; }
    local i
    for ((i = 0; i < 300; i++)); do
        greeting "$QM_NNTP_PORT" && return 0
        sleep 0.1
    done
    cat "$LOGDIR/rc.news.log" >&2
    tail -20 /var/log/news/news.err >&2 2>/dev/null || true
    die "innd did not answer on 127.0.0.1:$QM_NNTP_PORT within 30 s"
}

start_auth_nnrpd() {
    su news -s /bin/sh -c "$INN_BIN/nnrpd -D -b 127.0.0.1 -p $QM_AUTH_PORT -c $AUTH_READERS" ||
        die "nnrpd on port $QM_AUTH_PORT did not start"
    local i
    for ((i = 0; i < 100; i++)); do
        greeting "$QM_AUTH_PORT" && return 0
        sleep 0.1
    done
    die "nnrpd did not answer on 127.0.0.1:$QM_AUTH_PORT within 10 s"
}

# A test CA and two server certificates signed by it, made with the openssl
# command; kept while they have more than a day to run.
make_tls_certificates() {
    local d=$QM_TLS_DIR
    if [ -f "$d/ca.crt" ] && [ -f "$d/other.crt" ] &&
        openssl x509 -checkend 86400 -noout -in "$d/ca.crt" >/dev/null 2>&1 &&
        openssl x509 -checkend 86400 -noout -in "$d/server.crt" >/dev/null 2>&1 &&
        openssl x509 -checkend 86400 -noout -in "$d/other.crt" >/dev/null 2>&1; then
        return 0
    fi
    log "making a test CA and TLS certificates in $d"
    install -d -m 755 "$d"
    local ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
    openssl req -x509 "${ec[@]}" -keyout "$d/ca.key" -out "$d/ca.crt" -days 30 \
        -subj "/O=Quillmoor e2e/CN=Quillmoor e2e test CA" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" >>"$LOGDIR/openssl.log" 2>&1 ||
        die "openssl could not make the test CA (see $LOGDIR/openssl.log)"
    local name names
    for name in server other; do
        if [ "$name" = server ]; then names="IP:127.0.0.1,DNS:localhost"; else names="DNS:$QM_TLS_OTHER_HOST"; fi
        openssl req "${ec[@]}" -keyout "$d/$name.key" -out "$d/$name.csr" \
            -subj "/O=Quillmoor e2e/CN=${names##*:}" >>"$LOGDIR/openssl.log" 2>&1 &&
            openssl x509 -req -in "$d/$name.csr" -CA "$d/ca.crt" -CAkey "$d/ca.key" \
                -set_serial "0x$(openssl rand -hex 8)" -days 30 -out "$d/$name.crt" \
                -extfile <(printf '%s\n' "subjectAltName=$names" \
                    "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
                    "extendedKeyUsage=serverAuth") >>"$LOGDIR/openssl.log" 2>&1 ||
            die "openssl could not make the $name certificate (see $LOGDIR/openssl.log)"
        rm -f "$d/$name.csr"
    done
    # nnrpd refuses a key that others can read.
    chown news:news "$d/server.key" "$d/other.key"
    chmod 600 "$d/server.key" "$d/other.key" "$d/ca.key"
}

# tls_conf NAME: an inn.conf for one TLS nnrpd (read through INNCONF), so that
# the main inn.conf, and with it innd, stay as they are.
tls_conf() {
    local f=$INN_ETC/inn-quillmoor-tls-$1.conf
    {
        grep -vE '^#?[[:space:]]*tls(cafile|certfile|keyfile|capath|protocols):' "$INN_ETC/inn.conf"
        printf 'tlscafile: %s\n' "$QM_TLS_DIR/ca.crt"
        printf 'tlscertfile: %s\n' "$QM_TLS_DIR/$1.crt"
        printf 'tlskeyfile: %s\n' "$QM_TLS_DIR/$1.key"
        printf 'tlsprotocols: [ TLSv1.2 TLSv1.3 ]\n'
    } >"$f"
    chmod 644 "$f"
    echo "$f"
}

# tls_greeting PORT: succeeds when a TLS server on 127.0.0.1:PORT with a
# certificate from the test CA greets with 200 or 201 (host name not checked).
tls_greeting() {
    "$QM_PYTHON" - "$1" "$QM_TLS_DIR/ca.crt" 2>/dev/null <<'EOF'
import socket, ssl, sys
context = ssl.create_default_context(cafile=sys.argv[2])
context.check_hostname = False
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10) as raw:
    with context.wrap_socket(raw) as tls:
        line = tls.makefile("rb").readline()
sys.exit(0 if line[:3] in (b"200", b"201") else 1)
EOF
}

stop_tls_nnrpds() {
    local port pid
    for port in "$QM_TLS_PORT" "$QM_TLS_OTHER_PORT"; do
        pid=$(pid_of "$INN_RUN/nnrpd-$port.pid")
        if pid_alive "$pid"; then
            kill -TERM "$pid"
            wait_pid_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
        fi
        rm -f "$INN_RUN/nnrpd-$port.pid"
    done
}

start_tls_nnrpd() { # PORT CERTIFICATE-NAME
    local conf i
    conf=$(tls_conf "$2")
    su news -s /bin/sh -c "INNCONF=$conf $INN_BIN/nnrpd -D -S -b 127.0.0.1 -p $1" ||
        die "TLS nnrpd on port $1 did not start"
    for ((i = 0; i < 100; i++)); do
        tls_greeting "$1" && return 0
        sleep 0.1
    done
    die "TLS nnrpd did not answer on 127.0.0.1:$1 within 10 s"
}

ensure_groups() {
    local g
    for g in "$QM_GROUP" "$QM_GROUP2"; do
        if ! grep -q "^$g " "$INN_DB/active"; then
            log "creating group $g"
            su news -s /bin/sh -c "$INN_BIN/ctlinnd newgroup $g y quillmoor" >/dev/null ||
                die "ctlinnd newgroup $g failed"
        fi
    done
}

started=$(date +%s)
install_packages
configure_inn
sum=$(config_sum)

pid=$(pid_of "$INN_RUN/innd.pid")
if ((FRESH == 0)) && pid_alive "$pid" && [ "$(cat "$STATE_SUM" 2>/dev/null)" = "$sum" ] &&
    greeting "$QM_NNTP_PORT"; then
    log "reusing running innd (pid $pid)"
else
    stop_auth_nnrpd
    stop_tls_nnrpds
    stop_innd
    ((FRESH)) && reset_spool
    start_innd
    echo "$sum" >"$STATE_SUM"
fi
ensure_groups
if ! pid_alive "$(pid_of "$INN_RUN/nnrpd-$QM_AUTH_PORT.pid")" || ! greeting "$QM_AUTH_PORT"; then
    stop_auth_nnrpd
    start_auth_nnrpd
fi
# Started afresh each time: they read their inn.conf and certificates only once.
make_tls_certificates
stop_tls_nnrpds
start_tls_nnrpd "$QM_TLS_PORT" server
start_tls_nnrpd "$QM_TLS_OTHER_PORT" other
log "ready in $(($(date +%s) - started)) s: 127.0.0.1:$QM_NNTP_PORT (open), 127.0.0.1:$QM_AUTH_PORT (login $QM_AUTH_USER), TLS 127.0.0.1:$QM_TLS_PORT and :$QM_TLS_OTHER_PORT (other host), CA $QM_TLS_DIR/ca.crt, groups $QM_GROUP $QM_GROUP2"
