#!/bin/bash
# Stops the test news server and the login-port and TLS nnrpds started by setup.sh.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/env.sh"

[ "$(id -u)" = 0 ] || { echo "[inn-stop] ERROR: run as root" >&2; exit 1; }

pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
pid_of() { [ -f "$1" ] && tr -dc '0-9' <"$1" || true; }
wait_pid_gone() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do pid_alive "$1" || return 0; sleep 0.1; done
    return 1
}

pid=$(pid_of "$INN_RUN/nnrpd-$QM_AUTH_PORT.pid")
if pid_alive "$pid"; then
    echo "[inn-stop] stopping nnrpd on port $QM_AUTH_PORT (pid $pid)"
    kill -TERM "$pid"
    wait_pid_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
fi
rm -f "$INN_RUN/nnrpd-$QM_AUTH_PORT.pid"

for port in "$QM_TLS_PORT" "$QM_TLS_OTHER_PORT"; do
    pid=$(pid_of "$INN_RUN/nnrpd-$port.pid")
    if pid_alive "$pid"; then
        echo "[inn-stop] stopping TLS nnrpd on port $port (pid $pid)"
        kill -TERM "$pid"
        wait_pid_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$INN_RUN/nnrpd-$port.pid"
done

pid=$(pid_of "$INN_RUN/innd.pid")
if pid_alive "$pid"; then
    echo "[inn-stop] stopping innd (pid $pid)"
    su news -s /bin/sh -c "$INN_BIN/ctlinnd -t 20 shutdown 'quillmoor e2e stop'" >/dev/null 2>&1 || true
    if ! wait_pid_gone "$pid" 30; then
        echo "[inn-stop] innd ignored shutdown; terminating pid $pid"
        kill -TERM "$pid" 2>/dev/null || true
        wait_pid_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
    fi
else
    echo "[inn-stop] innd is not running"
fi
pid=$(pid_of "$INN_RUN/innwatch.pid")
if pid_alive "$pid"; then kill -TERM "$pid" 2>/dev/null || true; fi
rm -f "$INN_RUN/innd.pid" "$INN_RUN/innwatch.pid" "$INN_RUN/quillmoor-config.sum"
