"""Whole-process timings of wrenmail against its peers, in alternation.

Run by scripts/bench, which installs the peers, builds the programs and
starts the private servers; this file only measures. For each size it makes
one message (a text part and a base64 attachment, CR LF), then runs every
case's two commands in turn, A B A B ..., several rounds, and prints the
median, min and max of wall and CPU time (user + system, from the child's
rusage, through GNU time), the ratio of the medians wrenmail / peer, and the peak RSS of the
child.

usage: python3 run_cases.py --env SERVERS_ENV --client PATH --gmime PATH
                            --work DIR [--sizes 5,50] [--rounds 5]
                            [--cases retr,send,save,python,codec] [--codec PATH]
"""
import argparse
import base64
import os
import shutil
import statistics
import subprocess
import sys
import time

MB = 1000 * 1000


def read_env(path):
    values = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            if "=" in line:
                key, value = line.strip().split("=", 1)
                values[key] = value
    return values


def make_message(work, size_mb):
    """The mail file and the raw attachment for one size; the attachment is
    about 73 % of the message, as base64 makes it a little over 100 %."""
    raw_bytes = int(size_mb * MB * 0.73)
    raw_path = os.path.join(work, f"attachment-{size_mb}.bin")
    mail_path = os.path.join(work, f"mail-{size_mb}.eml")
    if os.path.exists(mail_path) and os.path.exists(raw_path):
        return mail_path, raw_path
    with open(raw_path, "wb") as raw:
        left = raw_bytes
        while left > 0:
            piece = os.urandom(min(left, 4 * 1024 * 1024))
            raw.write(piece)
            left -= len(piece)
    text = "".join(f"Line {i} of the message text, plain and short.\r\n" for i in range(2000))
    with open(mail_path, "wb") as mail, open(raw_path, "rb") as raw:
        mail.write(
            (
                "From: Bench <bench@example.test>\r\nTo: demo@example.test\r\n"
                "Subject: bench\r\nDate: Wed, 16 Dec 2026 12:00:00 +0000\r\n"
                "MIME-Version: 1.0\r\n"
                'Content-Type: multipart/mixed; boundary="bench-boundary"\r\n\r\n'
                "--bench-boundary\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
                + text
                + "--bench-boundary\r\n"
                'Content-Type: application/octet-stream; name="data.bin"\r\n'
                "Content-Transfer-Encoding: base64\r\n"
                'Content-Disposition: attachment; filename="data.bin"\r\n\r\n'
            ).encode("ascii")
        )
        while True:
            block = raw.read(57 * 1024 * 16)
            if not block:
                break
            encoded = base64.encodebytes(block).replace(b"\n", b"\r\n")
            mail.write(encoded)
        mail.write(b"--bench-boundary--\r\n")
    return mail_path, raw_path


def make_codec_files(work, size_mb):
    """size_mb MB of random bytes and their base64 text (coreutils' lines),
    the inputs of the codec cases."""
    raw_path = os.path.join(work, f"codec-{size_mb}.bin")
    text_path = raw_path + ".b64"
    if not os.path.exists(raw_path):
        with open(raw_path, "wb") as raw:
            left = size_mb * MB
            while left > 0:
                piece = os.urandom(min(left, 4 * 1024 * 1024))
                raw.write(piece)
                left -= len(piece)
    if not os.path.exists(text_path):
        with open(text_path, "wb") as text:
            subprocess.run(["base64", raw_path], stdout=text, check=True)
    return raw_path, text_path


def run_once(command):
    """Wall seconds, CPU seconds and peak RSS (KiB) of one whole process.
    GNU time starts it: a child forked from this Python process would count
    the interpreter's pages in its peak until the exec."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"bench-time-{os.getpid()}")
    start = time.monotonic()
    child = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report] + command,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, check=False)
    wall = time.monotonic() - start
    if child.returncode != 0:
        error = child.stderr.decode(errors="replace").strip()
        raise RuntimeError(f"{command[0]} exited {child.returncode}: {error}")
    with open(report, encoding="ascii") as source:
        peak, user, system = source.read().split()[-3:]
    os.remove(report)
    return wall, float(user) + float(system), int(peak)


def figures(samples):
    return statistics.median(samples), min(samples), max(samples)


def run_case(name, ours, peer, rounds, before=None):
    rows = {"wrenmail": [], "peer": []}
    run_once(ours)  # warm the page cache and the servers
    run_once(peer)
    for _ in range(rounds):
        for side, command in (("wrenmail", ours), ("peer", peer)):
            if before is not None:
                before()
            rows[side].append(run_once(command))
    result = {}
    for side, samples in rows.items():
        walls = [s[0] for s in samples]
        cpus = [s[1] for s in samples]
        peaks = [s[2] for s in samples]
        result[side] = (figures(walls), figures(cpus), max(peaks))
    ours_wall, ours_cpu = result["wrenmail"][0][0], result["wrenmail"][1][0]
    peer_wall, peer_cpu = result["peer"][0][0], result["peer"][1][0]
    print(f"\n{name}")
    print(f"  {'side':10} {'wall median (min-max) s':28} {'cpu median (min-max) s':28} peak RSS")
    for side, label in (("wrenmail", "wrenmail"), ("peer", peer[0].split('/')[-1])):
        (wm, wn, wx), (cm, cn, cx), peak = result[side]
        print(f"  {label:10} {wm:7.3f} ({wn:.3f}-{wx:.3f})      {cm:7.3f} ({cn:.3f}-{cx:.3f})"
              f"      {peak / 1024:.1f} MiB")
    # GNU time counts CPU in 10 ms steps: a small case can show 0 s.
    def ratio(ours_value, peer_value):
        return f"{ours_value / peer_value:.2f}x" if peer_value > 0 else "n/a (peer 0 s)"
    print(f"  ratio wrenmail/peer: wall {ratio(ours_wall, peer_wall)}, cpu {ratio(ours_cpu, peer_cpu)}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--env", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--gmime", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sizes", default="5,50")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cases", default="retr,send,save,python,codec")
    parser.add_argument("--codec", help="codec_file_run, for the codec cases")
    args = parser.parse_args()
    env = read_env(args.env)
    cases = set(args.cases.split(","))
    here = os.path.dirname(os.path.abspath(__file__))
    host = "127.0.0.1"
    user, password = env["WRENMAIL_POP3_USER"], env["WRENMAIL_POP3_PASS"]
    maildir = env["WRENMAIL_MAILDIR"]
    out = os.path.join(args.work, "out")
    curl = shutil.which("curl")
    for size in [int(s) for s in args.sizes.split(",")]:
        mail_path, raw_path = make_message(args.work, size)
        print(f"\n=== {size} MB message: {os.path.getsize(mail_path)} bytes, "
              f"attachment {os.path.getsize(raw_path)} bytes raw, {args.rounds} rounds ===")
        # The mailbox holds this message alone, as message 1.
        for sub in ("new", "cur", "tmp"):
            folder = os.path.join(maildir, sub)
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
        stored = os.path.join(maildir, "cur", f"{int(time.time())}.bench{size}.localhost:2,S")
        shutil.copyfile(mail_path, stored)
        shutil.chown(stored, *(lambda st: (st.st_uid, st.st_gid))(os.stat(maildir)))
        if "retr" in cases:
            run_case(f"POP3 retrieval into a file ({size} MB) vs curl pop3://",
                     [args.client, "retr", host, env["WRENMAIL_POP3_PORT"], user, password, "1", out],
                     [curl, "-s", "-u", f"{user}:{password}", "-o", out,
                      f"pop3://{host}:{env['WRENMAIL_POP3_PORT']}/1"], args.rounds)
        if "send" in cases:
            if size * MB > 60 * MB:
                print(f"\nSending ({size} MB): skipped, above the private Postfix's size limit")
            else:
                run_case(f"SMTP send with the attachment ({size} MB) vs curl smtp:// of the encoded mail",
                         [args.client, "send", host, env["WRENMAIL_POSTFIX_PORT"], "bench",
                          env["WRENMAIL_MAIL_DOMAIN"], f"{user}@{env['WRENMAIL_MAIL_DOMAIN']}", raw_path],
                         [curl, "-s", "--mail-from", f"bench@{env['WRENMAIL_MAIL_DOMAIN']}",
                          "--mail-rcpt", f"{user}@{env['WRENMAIL_MAIL_DOMAIN']}", "-T", mail_path,
                          f"smtp://{host}:{env['WRENMAIL_POSTFIX_PORT']}"], args.rounds)
        if "save" in cases:
            run_case(f"Open the stored message and save the attachment ({size} MB) vs GMime",
                     [args.client, "save", mail_path, out], [args.gmime, mail_path, out], args.rounds)
        if "python" in cases:
            run_case(f"Open and save ({size} MB) vs Python's email package",
                     [args.client, "save", mail_path, out],
                     [sys.executable, os.path.join(here, "peers", "python_save.py"), mail_path, out],
                     max(1, args.rounds // 2))
        if "codec" in cases and args.codec:
            raw, text = make_codec_files(args.work, size)
            run_case(f"base64 encode of {size} MB through the codec's file path vs coreutils base64",
                     [args.codec, "encode", raw], [shutil.which("base64"), raw], args.rounds)
            run_case(f"base64 decode of {size} MB of text into a file vs coreutils base64 -d",
                     [args.codec, "decode", text, "/dev/null"], [shutil.which("base64"), "-d", text],
                     args.rounds)
        # Sent mails pile up in the mailbox; they are not needed.
        for sub in ("new", "cur"):
            folder = os.path.join(maildir, sub)
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))


if __name__ == "__main__":
    main()
