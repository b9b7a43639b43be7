"""Client half of scripts/servers/selftest. Run with /usr/bin/python3.

    selftest_client.py SERVERS_ENV exchange
        Sends one message to aiosmtpd and one to Postfix, waits for both in
        the Maildir, fetches them over POP3 and prints what the servers
        answered (greetings, VRFY, EXPN, HELP, LAST).
    selftest_client.py SERVERS_ENV after-clear
        Run after clear-maildir: the mailbox is empty and a new message still
        goes through, so Dovecot copes with files removed under it.
    selftest_client.py SERVERS_ENV tls
        Run on an empty Maildir: Postfix's submission and implicit TLS ports
        refuse AUTH and MAIL until they should, then take a message each;
        Dovecot serves them after STLS and over TLS from the first byte; all
        on ::1 too when it is up. The certificates for refusal tests are
        refused by a client that trusts the test CA.

Exits non-zero with a reason on the first thing that is not as expected.
"""

import os
import poplib
import smtplib
import socket
import ssl
import sys
import threading
import time

MAILDIR_WAIT_SECONDS = 10
SOCKET_TIMEOUT = 10
# Big-mail tests send up to this much through either SMTP server.
BIG_MAIL_BYTES = 64 * 1024 * 1024


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def read_env(path):
    env = {}
    with open(path) as lines:
        for line in lines:
            key, _, value = line.rstrip("\n").partition("=")
            env[key] = value
    return env


def show(label, answer):
    print(f"  {label:<30} {answer}")


def smtp_answer(code, text):
    if isinstance(text, bytes):
        text = text.decode("utf-8", "replace")
    return f"{code} " + " | ".join(text.splitlines())


def sink_message(tag):
    # A body line that starts with a dot must come back with one dot; a
    # bare 8-bit byte must come back unchanged.
    return (
        b"From: Selftest <selftest@example.test>\r\n"
        b"To: Demo <demo@example.test>\r\n"
        b"Subject: via aiosmtpd " + tag + b"\r\n"
        b"\r\n"
        b"first line\r\n"
        b".line that starts with a dot\r\n"
        b"8-bit byte: \xe9\r\n"
        b"last line\r\n"
    )


def postfix_message(tag):
    return (
        b"From: Selftest <selftest@example.test>\r\n"
        b"To: Demo <demo@example.test>\r\n"
        b"Subject: via Postfix " + tag + b"\r\n"
        b"\r\n"
        b"body through the real MTA\r\n"
    )


def send(name, port, rcpt, message, demo):
    print(f"{name} (port {port}):")
    with smtplib.SMTP(timeout=SOCKET_TIMEOUT) as smtp:
        code, text = smtp.connect("127.0.0.1", port)
        show("greeting", smtp_answer(code, text))
        code, text = smtp.helo("selftest.example.test")
        show("HELO", smtp_answer(code, text))
        code, _ = smtp.ehlo("selftest.example.test")
        size = int(smtp.esmtp_features.get("size", "0") or 0)
        show("EHLO SIZE", f"{code} {size}")
        check(size >= BIG_MAIL_BYTES, f"{name} takes at most {size} bytes")
        show("VRFY demo", smtp_answer(*smtp.verify("demo")))
        show(f"VRFY {demo}", smtp_answer(*smtp.verify(demo)))
        show("EXPN demo", smtp_answer(*smtp.expn("demo")))
        show("HELP", smtp_answer(*smtp.docmd("HELP")))
        if name == "Postfix":
            # Nothing may leave this machine, and unknown users are refused.
            smtp.mail("selftest@example.test")
            for other in ("someone@elsewhere.test", "nobody@example.test"):
                code, text = smtp.rcpt(other)
                show(f"RCPT {other}", smtp_answer(code, text))
                check(code >= 500, f"Postfix accepted {other}")
            smtp.rset()
        refused = smtp.sendmail("selftest@example.test", [rcpt], message)
        check(not refused, f"{name} refused {refused}")
        show("DATA", "250 (message accepted)")


def demo_address(env):
    return f"{env['WRENMAIL_POP3_USER']}@{env['WRENMAIL_MAIL_DOMAIN']}"


def maildir_files(maildir):
    files = []
    for sub in ("new", "cur"):
        folder = os.path.join(maildir, sub)
        files += [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
    return files


def wait_for_messages(maildir, count):
    deadline = time.monotonic() + MAILDIR_WAIT_SECONDS
    while True:
        files = maildir_files(maildir)
        if len(files) >= count:
            return files
        if time.monotonic() > deadline:
            raise Failure(f"{len(files)} of {count} messages in {maildir} after {MAILDIR_WAIT_SECONDS} s")
        time.sleep(0.05)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def pop3_login(env):
    pop = poplib.POP3("127.0.0.1", int(env["WRENMAIL_POP3_PORT"]), timeout=SOCKET_TIMEOUT)
    show("greeting", pop.getwelcome().decode())
    show("USER", pop.user(env["WRENMAIL_POP3_USER"]).decode())
    show("PASS", pop.pass_(env["WRENMAIL_POP3_PASS"]).decode())
    return pop


def pop3_command(pop, line):
    try:
        return pop._shortcmd(line).decode()
    except poplib.error_proto as err:
        return err.args[0].decode()


def retrieve(pop, number):
    # poplib hands back the lines without CR LF and with dot-stuffing undone.
    answer, lines, _ = pop.retr(number)
    return answer.decode(), b"".join(line + b"\r\n" for line in lines)


def check_wrong_password(env):
    pop = poplib.POP3("127.0.0.1", int(env["WRENMAIL_POP3_PORT"]), timeout=SOCKET_TIMEOUT)
    try:
        pop.user(env["WRENMAIL_POP3_USER"])
        started = time.monotonic()
        try:
            pop.pass_("wrong-password")
            raise Failure("Dovecot accepted a wrong password")
        except poplib.error_proto as err:
            show("wrong PASS", f"{err.args[0].decode()} after {time.monotonic() - started:.2f} s")
    finally:
        pop.close()


def exchange(env):
    maildir = env["WRENMAIL_MAILDIR"]
    check(not maildir_files(maildir), f"{maildir} is not empty at the start")
    tag = str(os.getpid()).encode()

    sink_mail = sink_message(tag)
    send("aiosmtpd", int(env["WRENMAIL_SMTP_PORT"]), "anyone@anywhere.test", sink_mail, demo_address(env))
    # The sink stores before it answers 250: the file must be there now.
    check(len(maildir_files(maildir)) == 1, "aiosmtpd answered 250 before the message was in the Maildir")

    expected = 1
    if env["WRENMAIL_POSTFIX_PORT"]:
        postfix_mail = postfix_message(tag)
        send("Postfix", int(env["WRENMAIL_POSTFIX_PORT"]), demo_address(env), postfix_mail, demo_address(env))
        expected = 2

    files = wait_for_messages(maildir, expected)
    stored = [read_file(path) for path in files]
    check(sink_mail in stored, "the aiosmtpd message is not stored byte for byte")
    if expected == 2:
        from_postfix = [body for body in stored if body != sink_mail]
        check(len(from_postfix) == 1, "no Postfix message in the Maildir")
        check(b"Subject: via Postfix " + tag + b"\n" in from_postfix[0], "Postfix message lost its subject")
        check(b"\r\n" not in from_postfix[0], "Postfix stored CR LF (expected LF)")
        check(from_postfix[0].startswith(b"Return-Path:"), "Postfix added no Return-Path")

    print(f"Dovecot POP3 (port {env['WRENMAIL_POP3_PORT']}):")
    check_wrong_password(env)
    pop = pop3_login(env)
    stat = pop3_command(pop, "STAT")
    show("STAT", stat)
    check(stat.startswith(f"+OK {expected} "), f"STAT answered {stat}")
    answer, listing, _ = pop.list()
    show("LIST", answer.decode() + " " + " | ".join(line.decode() for line in listing))
    show("LAST", pop3_command(pop, "LAST"))
    fetched = []
    for number in range(1, expected + 1):
        answer, body = retrieve(pop, number)
        show(f"RETR {number}", answer)
        fetched.append(body)
    show("RETR 99", pop3_command(pop, "RETR 99"))
    check(sink_mail in fetched, "POP3 did not return the aiosmtpd message byte for byte")
    if expected == 2:
        from_postfix = [body for body in fetched if body != sink_mail][0]
        check(b"body through the real MTA\r\n" in from_postfix, "POP3 did not return the Postfix message")
    show("QUIT", pop.quit().decode())


def after_clear(env):
    maildir = env["WRENMAIL_MAILDIR"]
    check(not maildir_files(maildir), "clear-maildir left messages behind")
    print("After clear-maildir:")
    pop = pop3_login(env)
    stat = pop3_command(pop, "STAT")
    show("STAT", stat)
    check(stat.startswith("+OK 0 "), f"STAT after clearing answered {stat}")
    pop.quit()

    mail = sink_message(b"after clear")
    with smtplib.SMTP("127.0.0.1", int(env["WRENMAIL_SMTP_PORT"]), timeout=SOCKET_TIMEOUT) as smtp:
        smtp.sendmail("selftest@example.test", ["demo@example.test"], mail)
    pop = pop3_login(env)
    stat = pop3_command(pop, "STAT")
    show("STAT", stat)
    check(stat.startswith("+OK 1 "), f"STAT after a new send answered {stat}")
    answer, body = retrieve(pop, 1)
    show("RETR 1", answer)
    check(body == mail, "message sent after clearing came back changed")
    pop.quit()


def tls_client(env):
    return ssl.create_default_context(cafile=env["WRENMAIL_CA_FILE"])


def tls_hosts(env):
    # Each is also the name the server certificate must carry.
    hosts = ["127.0.0.1", "localhost"]
    if env["WRENMAIL_IPV6"] == "1":
        hosts.append("::1")
    return hosts


def smtp_auth(env):
    return env["WRENMAIL_SMTP_AUTH_USER"], env["WRENMAIL_SMTP_AUTH_SECRET"]


def tls_message(tag):
    return (
        b"From: Selftest <selftest@example.test>\r\n"
        b"To: Demo <demo@example.test>\r\n"
        b"Subject: over TLS " + tag + b"\r\n"
        b"\r\n"
        b"sent after AUTH\r\n"
    )


def submit_starttls(env, host, message):
    port = int(env["WRENMAIL_SUBMISSION_PORT"])
    user, secret = smtp_auth(env)
    # The host given here is the name STARTTLS checks the certificate for.
    with smtplib.SMTP(host, port, timeout=SOCKET_TIMEOUT) as smtp:
        smtp.ehlo("selftest.example.test")
        check(smtp.has_extn("starttls"), "submission offers no STARTTLS")
        check(not smtp.has_extn("auth"), "submission offers AUTH before STARTTLS")
        code, text = smtp.docmd("AUTH", "PLAIN")
        show("AUTH before STARTTLS", smtp_answer(code, text))
        check(code == 530, "submission took AUTH before STARTTLS")
        code, text = smtp.docmd("MAIL", "FROM:<selftest@example.test>")
        show("MAIL before STARTTLS", smtp_answer(code, text))
        check(code == 530, "submission took MAIL before STARTTLS")
        show("STARTTLS", smtp_answer(*smtp.starttls(context=tls_client(env))))
        smtp.ehlo("selftest.example.test")
        show("EHLO AUTH", smtp.esmtp_features.get("auth", "(none)").strip())
        code, text = smtp.docmd("MAIL", "FROM:<selftest@example.test>")
        show("MAIL before AUTH", smtp_answer(code, text))
        check(code >= 500, "submission took MAIL before AUTH")
        try:
            smtp.login(user, "wrong-secret")
            raise Failure("submission took a wrong secret")
        except smtplib.SMTPAuthenticationError as err:
            show("AUTH wrong secret", smtp_answer(err.smtp_code, err.smtp_error))
        show("AUTH", smtp_answer(*smtp.login(user, secret)))
        refused = smtp.sendmail("selftest@example.test", ["demo@example.test"], message)
        check(not refused, f"submission refused {refused}")
        show("DATA", "250 (message accepted)")


def submit_implicit(env, host, message):
    port = int(env["WRENMAIL_SMTPS_PORT"])
    user, secret = smtp_auth(env)
    with smtplib.SMTP_SSL(host, port, timeout=SOCKET_TIMEOUT, context=tls_client(env)) as smtp:
        smtp.ehlo("selftest.example.test")
        code, text = smtp.docmd("MAIL", "FROM:<selftest@example.test>")
        show("MAIL before AUTH", smtp_answer(code, text))
        check(code >= 500, "implicit TLS port took MAIL before AUTH")
        show("AUTH", smtp_answer(*smtp.login(user, secret)))
        refused = smtp.sendmail("selftest@example.test", ["demo@example.test"], message)
        check(not refused, f"implicit TLS port refused {refused}")
        show("DATA", "250 (message accepted)")


def pop3_count(env, pop):
    pop.user(env["WRENMAIL_POP3_USER"])
    pop.pass_(env["WRENMAIL_POP3_PASS"])
    count, _ = pop.stat()
    pop.quit()
    return count


def fetch_stls(env, host):
    port = int(env["WRENMAIL_POP3_PORT"])
    pop = poplib.POP3(host, port, timeout=SOCKET_TIMEOUT)
    check("STLS" in pop.capa(), "Dovecot offers no STLS")
    show("STLS", pop.stls(context=tls_client(env)).decode())
    check("STLS" not in pop.capa(), "Dovecot offers STLS again after it")
    return pop3_count(env, pop)


def fetch_implicit(env, host):
    port = int(env["WRENMAIL_POP3_TLS_PORT"])
    pop = poplib.POP3_SSL(host, port, timeout=SOCKET_TIMEOUT, context=tls_client(env))
    show("greeting", pop.getwelcome().decode())
    return pop3_count(env, pop)


def refused_by_client(env, cert, key, name):
    """Serves one handshake with cert and key; returns the client's error."""
    server_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server_context.load_cert_chain(cert, key)
    listener = socket.create_server(("127.0.0.1", 0))
    listener.settimeout(SOCKET_TIMEOUT)

    def serve():
        try:
            conn, _ = listener.accept()
            with conn:
                conn.settimeout(SOCKET_TIMEOUT)
                server_context.wrap_socket(conn, server_side=True).close()
        except (OSError, ssl.SSLError):
            pass

    thread = threading.Thread(target=serve)
    thread.start()
    try:
        with socket.create_connection(listener.getsockname(), timeout=SOCKET_TIMEOUT) as sock:
            tls_client(env).wrap_socket(sock, server_hostname=name).close()
        return None
    except ssl.SSLCertVerificationError as err:
        return err.verify_message
    finally:
        thread.join(SOCKET_TIMEOUT)
        listener.close()


def tls(env):
    maildir = env["WRENMAIL_MAILDIR"]
    check(not maildir_files(maildir), f"{maildir} is not empty at the start")
    tag = str(os.getpid()).encode()
    sent = 0
    if env["WRENMAIL_SUBMISSION_PORT"]:
        for host in tls_hosts(env):
            print(f"Postfix submission, STARTTLS ({host}):")
            submit_starttls(env, host, tls_message(tag))
            print(f"Postfix implicit TLS ({host}):")
            submit_implicit(env, host, tls_message(tag))
            sent += 2
        files = wait_for_messages(maildir, sent)
        stored = read_file(files[0])
        check(b"(Authenticated sender: " in stored, "no authenticated sender in the Received header")
        check(b"with ESMTPSA" in stored, "the Received header shows no TLS with AUTH")
        show("stored Received", "with ESMTPSA, Authenticated sender")
    for host in tls_hosts(env):
        print(f"Dovecot STLS and POP3 over TLS ({host}):")
        count = fetch_stls(env, host)
        check(count == sent, f"POP3 after STLS counts {count} messages, not {sent}")
        count = fetch_implicit(env, host)
        check(count == sent, f"POP3 over TLS counts {count} messages, not {sent}")
        show("STAT", f"{count} messages")
    print("Certificates for refusal tests:")
    for kind, name in (("UNKNOWN_CA", "localhost"), ("WRONG_HOST", "localhost"),
                       ("EXPIRED", "127.0.0.1"), ("SERVER", "localhost")):
        error = refused_by_client(env, env[f"WRENMAIL_{kind}_CERT"], env[f"WRENMAIL_{kind}_KEY"], name)
        show(kind.lower(), error or "accepted")
        check((error is None) == (kind == "SERVER"), f"the {kind.lower()} certificate is not as it should be")


MODES = {"exchange": exchange, "after-clear": after_clear, "tls": tls}


def main(argv):
    if len(argv) != 3 or argv[2] not in MODES:
        print(f"usage: {argv[0]} SERVERS_ENV {'|'.join(MODES)}", file=sys.stderr)
        return 2
    env = read_env(argv[1])
    try:
        MODES[argv[2]](env)
    except (Failure, OSError, smtplib.SMTPException, poplib.error_proto) as err:
        print(f"selftest: FAILED: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
