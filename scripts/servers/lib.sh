# Shared by start, stop, clear-maildir and selftest: the layout of a server
# folder and the port helpers. Source it after setting SERVERS_DIR.
# shellcheck shell=bash
# The names set here are read by the scripts that source this file.
# shellcheck disable=SC2034

# Debian's python3-aiosmtpd is importable only by the system interpreter;
# the python3 first on PATH may be another one.
SYSTEM_PYTHON=/usr/bin/python3
SERVERS_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Every path a server writes lies under SERVERS_DIR.
servers_layout() {
    DOVECOT_DIR="$SERVERS_DIR/dovecot"
    DOVECOT_CONF="$DOVECOT_DIR/dovecot.conf"
    DOVECOT_BASE="$DOVECOT_DIR/run"
    DOVECOT_LOG="$DOVECOT_DIR/dovecot.log"
    SINK_DIR="$SERVERS_DIR/smtp-sink"
    SINK_LOG="$SINK_DIR/smtp-sink.log"
    SINK_PID_FILE="$SINK_DIR/smtp-sink.pid"
    SINK_PORT_FILE="$SINK_DIR/smtp-sink.port"
    POSTFIX_DIR="$SERVERS_DIR/postfix"
    POSTFIX_CONF="$POSTFIX_DIR/etc"
    POSTFIX_LOG="$POSTFIX_DIR/maillog"
    POSTFIX_START_LOG="$POSTFIX_DIR/start.log"
    # Dovecot answers Postfix's SASL questions on this socket.
    DOVECOT_AUTH_SOCKET="$DOVECOT_BASE/auth-postfix"
    TLS_DIR="$SERVERS_DIR/tls"
    MAIL_ROOT="$SERVERS_DIR/mail"
    MAIL_HOME="$MAIL_ROOT/demo"
    MAILDIR="$MAIL_HOME/Maildir"
    SERVERS_ENV="$SERVERS_DIR/servers.env"
}

# Turns the folder argument into an absolute path. Server config files take
# it verbatim, so only plain path characters are let through: a blank, quote
# or comma would otherwise split or reshape a config value.
servers_dir_from_arg() {
    if [[ $# -ne 1 || -z "$1" ]]; then
        echo "usage: $(basename "$0") DIR" >&2
        return 2
    fi
    local dir=$1
    if [[ "$dir" != /* ]]; then
        dir="$PWD/$dir"
    fi
    if [[ ! "$dir" =~ ^[A-Za-z0-9._/+-]+$ ]]; then
        echo "$(basename "$0"): folder name must use only A-Z a-z 0-9 . _ / + - : $dir" >&2
        return 2
    fi
    SERVERS_DIR=$dir
}

# port_is_open PORT [HOST]: HOST is 127.0.0.1 unless given (::1 for IPv6).
port_is_open() {
    local port=$1 host=${2:-127.0.0.1}
    (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null
}

# True when the loopback interface has ::1, so servers can listen there too.
ipv6_loopback_works() {
    "$SYSTEM_PYTHON" -c '
import socket
s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
s.bind(("::1", 0))
s.close()
' 2>/dev/null
}

# pick_free_ports COUNT [ipv6]: prints COUNT distinct ports, one a line. The
# kernel hands out a free port for port 0; with ipv6 each must be free on ::1
# as well, since a server listens on both under one number. The caller binds
# them soon after and retries with others should something else have taken
# one meanwhile.
pick_free_ports() {
    "$SYSTEM_PYTHON" -c '
import socket
import sys

count = int(sys.argv[1])
both = sys.argv[2:] == ["ipv6"]
held, ports = [], []
for _ in range(100):
    if len(ports) == count:
        break
    v4 = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    v4.bind(("127.0.0.1", 0))
    held.append(v4)
    if both:
        v6 = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        v6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        try:
            v6.bind(("::1", v4.getsockname()[1]))
        except OSError:
            v6.close()
            continue
        held.append(v6)
    ports.append(v4.getsockname()[1])
for s in held:
    s.close()
if len(ports) != count:
    sys.exit("no free ports")
print("\n".join(map(str, ports)))
' "$@"
}

pick_free_port() {
    pick_free_ports 1
}

# port_listens PORT [HOST]: a socket listens on HOST:PORT (127.0.0.1 or
# ::1). Read from the kernel's table instead of probing with a connection, so
# Postfix spawns no smtpd (and does no TLS set-up) for every port checked.
port_listens() {
    local port=$1 host=${2:-127.0.0.1} table wanted _ address state
    if [[ "$host" == ::1 ]]; then
        table=/proc/net/tcp6
        printf -v wanted '00000000000000000000000001000000:%04X' "$port"
    else
        table=/proc/net/tcp
        printf -v wanted '0100007F:%04X' "$port"
    fi
    # Lines read: slot, local address, remote address, state (0A is LISTEN).
    while read -r _ address _ state _; do
        [[ "$address" == "$wanted" && "$state" == 0A ]] && return 0
    done <"$table"
    return 1
}

# wait_port_open PORT SECONDS [HOST]: polls every 50 ms until something
# listens there.
wait_port_open() {
    local port=$1 seconds=$2 host=${3:-127.0.0.1}
    local tries=$((seconds * 20))
    while ((tries-- > 0)); do
        port_listens "$port" "$host" && return 0
        sleep 0.05
    done
    return 1
}

# wait_port_closed PORT SECONDS. A stopped daemon may linger as a zombie until
# PID 1 reaps it, so the closed port is the only reliable sign that it is gone.
wait_port_closed() {
    local port=$1 seconds=$2
    local tries=$((seconds * 20))
    while ((tries-- > 0)); do
        port_is_open "$port" || return 0
        sleep 0.05
    done
    return 1
}

# pid_runs PID NAME: true when PID is a live process whose command line
# mentions NAME, so that a pid file left over from an earlier boot never makes
# us signal an unrelated process.
pid_runs() {
    local pid=$1 name=$2 state cmdline
    [[ "$pid" =~ ^[0-9]+$ ]] || return 1
    [[ -r "/proc/$pid/stat" ]] || return 1
    # The state letter follows the command name in parentheses.
    state=$(sed -n 's/.*) \([A-Za-z]\).*/\1/p' "/proc/$pid/stat" 2>/dev/null) || return 1
    [[ "$state" != Z ]] || return 1
    cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
    [[ "$cmdline" == *"$name"* ]]
}
