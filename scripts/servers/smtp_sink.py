"""SMTP sink for the integration tests: an aiosmtpd server on 127.0.0.1 that
drops every message, byte for byte, into one Maildir.

Run with /usr/bin/python3 (Debian's aiosmtpd is only importable there):

    smtp_sink.py MAILDIR PORT_FILE PID_FILE [ipv6]

It binds port 0, so the kernel picks a free port and no other process can
race us for it; the chosen port is written to PORT_FILE once the socket
listens. With ipv6 it listens on [::1] too, under the same port number. The message is in the Maildir (tmp, then renamed into new) before
the client sees 250, so a POP3 fetch right after the send finds it.
"""

import asyncio
import errno
import itertools
import os
import pwd
import signal
import socket
import sys
import time

from aiosmtpd.smtp import SMTP

# Big-mail tests send up to this much; aiosmtpd's default is 32 MiB.
DATA_SIZE_LIMIT = 64 * 1024 * 1024


class MaildirSink:
    """aiosmtpd handler. No handle_RCPT: aiosmtpd then accepts any recipient."""

    def __init__(self, maildir):
        self.maildir = maildir
        owner = pwd.getpwnam("mail")
        self.uid = owner.pw_uid
        self.gid = owner.pw_gid
        self.counter = itertools.count(1)
        self.host = socket.gethostname().replace("/", "_").replace(":", "_")

    def _unique_name(self):
        now = time.time()
        seconds = int(now)
        micros = int((now - seconds) * 1_000_000)
        return f"{seconds}.M{micros}P{os.getpid()}Q{next(self.counter)}.{self.host}"

    def store(self, content):
        name = self._unique_name()
        tmp_path = os.path.join(self.maildir, "tmp", name)
        new_path = os.path.join(self.maildir, "new", name)
        fd = os.open(tmp_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            view = memoryview(content)
            while view:
                written = os.write(fd, view)
                view = view[written:]
            os.fsync(fd)
            # Dovecot reads the Maildir as user mail, never as root.
            os.fchown(fd, self.uid, self.gid)
        finally:
            os.close(fd)
        os.rename(tmp_path, new_path)

    async def handle_DATA(self, server, session, envelope):
        try:
            self.store(envelope.original_content)
        except OSError as err:
            print(f"smtp_sink: cannot store message: {err}", file=sys.stderr, flush=True)
            return "451 4.3.0 Cannot store message"
        return "250 OK"


def write_atomically(path, text):
    tmp = f"{path}.tmp"
    with open(tmp, "w") as out:
        out.write(text)
    os.rename(tmp, path)


# The port the kernel picks on 127.0.0.1 may be taken on ::1; a few more
# tries find one free on both.
PORT_ATTEMPTS = 20


async def listen(loop, handler, ipv6):
    def factory():
        return SMTP(handler, data_size_limit=DATA_SIZE_LIMIT)

    for _ in range(PORT_ATTEMPTS):
        v4 = await loop.create_server(factory, host="127.0.0.1", port=0)
        port = v4.sockets[0].getsockname()[1]
        if not ipv6:
            return [v4], port
        try:
            v6 = await loop.create_server(factory, host="::1", port=port)
        except OSError as err:
            v4.close()
            await v4.wait_closed()
            if err.errno != errno.EADDRINUSE:
                raise
            continue
        return [v4, v6], port
    raise OSError(errno.EADDRINUSE, "no port free on both 127.0.0.1 and ::1")


async def serve(maildir, port_file, pid_file, ipv6):
    handler = MaildirSink(maildir)
    loop = asyncio.get_running_loop()
    servers, port = await listen(loop, handler, ipv6)
    write_atomically(pid_file, f"{os.getpid()}\n")
    write_atomically(port_file, f"{port}\n")
    where = "127.0.0.1 and [::1]" if ipv6 else "127.0.0.1"
    print(f"smtp_sink: listening on {where} port {port}, delivering to {maildir}", flush=True)

    stop = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    await stop.wait()
    for server in servers:
        server.close()
    for server in servers:
        await server.wait_closed()
    print("smtp_sink: stopped", flush=True)


def main(argv):
    if len(argv) not in (4, 5) or argv[4:] not in ([], ["ipv6"], ["ipv4"]):
        print(f"usage: {argv[0]} MAILDIR PORT_FILE PID_FILE [ipv6]", file=sys.stderr)
        return 2
    asyncio.run(serve(argv[1], argv[2], argv[3], argv[4:] == ["ipv6"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
