#!/usr/bin/env python3
"""Writes varied stored message files with Python's email package, an
independent MIME writer, and a manifest of what each part must decode to.

Usage: generate_messages.py OUTDIR [COUNT [DAMAGED]]

OUTDIR/manifest.txt lists, per message, a line "file NAME" and one line per
part: "part TYPE MULTIPART COUNT NAME-HEX DATA-HEX" ("-" for an empty hex
field), then "end".

Every message is written twice, with CR LF and with bare LF line ends, in the
stored form a POP3 retrieval leaves: lines that begin with "." carry a
stuffing dot, and the terminating dot line closes the file. The expected part
list comes from Python's own parser: parts in walk() order without the root
(a message that is not multipart is its own only part), with each leaf's
decoded bytes.

DAMAGED more messages (default 0) are written by hand in the shapes real
mail takes and a strict reader loses content on: padding behind delimiter
lines, white space around "=" of a parameter, ";" inside a quoted value, a
nested multipart without its close delimiter, a multipart without any
delimiter, a part header ended by a delimiter line instead of a blank line,
"=" in quoted-printable without two hex digits, and base64 text with
characters outside its alphabet. Python's parser reads them all; the
reader must give what it gives.
"""
import email
import quopri
import random
import sys
from email import policy
from email.message import EmailMessage

WORDS = ["alpha", "beta", "gamma", "delta", ".dot", "..two", "=equal", "tab\there",
         "trailing  ", "x" * 90, "", ".", "caf\u00e9", "end"]


def text_body(rng, lines, words=WORDS, fewest=0):
    out = []
    for _ in range(lines):
        out.append(" ".join(rng.choice(words) for _ in range(rng.randint(fewest, 6))))
    return "\n".join(out) + "\n"


def binary_body(rng):
    size = rng.choice([0, 1, 2, 3, 56, 57, 58, 300, 2049, 5000])
    return bytes(rng.randrange(256) for _ in range(size))


def text_part(rng, subtype="plain"):
    part = EmailMessage()
    cte = rng.choice(["7bit", "quoted-printable", "base64", "8bit"])
    body = text_body(rng, rng.randint(1, 12))
    if cte == "7bit":
        body = body.encode("ascii", "replace").decode()
        # 7bit allows lines of at most 998 octets and no 8-bit data.
    part.set_content(body, subtype=subtype, cte=cte)
    return part


def attachment(rng, index):
    part = EmailMessage()
    name = rng.choice(["report %d.bin", "data%d.raw", "a b %d.dat", "../../up%d.bin"]) % index
    part.set_content(binary_body(rng), maintype="application", subtype="octet-stream",
                     disposition="attachment", filename=name)
    part.set_param("name", name)
    return part


def alternative(rng):
    alt = EmailMessage()
    alt.make_alternative()
    alt.attach(text_part(rng, "plain"))
    alt.attach(text_part(rng, "html"))
    return alt


def build(rng, kind, index):
    if kind == "text":
        msg = text_part(rng)
    elif kind == "binary":
        msg = attachment(rng, index)
    elif kind == "alternative":
        msg = alternative(rng)
    else:
        msg = EmailMessage()
        msg.make_mixed()
        if kind == "nested":
            msg.attach(alternative(rng))
        else:
            msg.attach(text_part(rng))
        for i in range(rng.randint(0, 3)):
            msg.attach(attachment(rng, i))
        if kind == "deep":
            inner = EmailMessage()
            inner.make_mixed()
            inner.attach(text_part(rng))
            inner.attach(alternative(rng))
            inner.attach(attachment(rng, 9))
            msg.attach(inner)
    msg["From"] = "Sender %d <sender%d@example.test>" % (index, index)
    msg["To"] = "rcpt@example.test"
    msg["Subject"] = "Generated message %d (%s)" % (index, kind)
    return msg


def stored_form(raw, eol):
    out = []
    for line in raw.split(eol)[:-1] if raw.endswith(eol) else raw.split(eol):
        out.append(b"." + line if line.startswith(b".") else line)
    return eol.join(out) + eol + b"." + eol


def leaf_bytes(part, eol):
    cte = (part.get("Content-Transfer-Encoding") or "7bit").strip().lower()
    raw = part.get_payload(decode=False)
    if isinstance(raw, str):
        raw = raw.encode("utf-8", "surrogateescape")
    if cte == "base64":
        return part.get_payload(decode=True)
    if cte == "quoted-printable":
        data = quopri.decodestring(raw.replace(b"\r\n", b"\n"))
    else:
        data = raw.replace(b"\r\n", b"\n")
    return data.replace(b"\n", eol)


def expected_parts(raw, eol):
    parsed = email.message_from_bytes(raw, policy=policy.default)
    walked = list(parsed.walk())
    parts = walked[1:] if parsed.is_multipart() else walked
    result = []
    for part in parts:
        entry = {
            "type": part.get_content_type(),
            "name": part.get_param("name") or "",
            "multipart": part.is_multipart(),
        }
        if part.is_multipart():
            entry["count"] = len(part.get_payload())
        else:
            data = leaf_bytes(part, eol)
            if not parsed.is_multipart():
                # A single body ends before the line end in front of the dot
                # line: that line end belongs to the terminator.
                if part.get("Content-Transfer-Encoding", "").strip().lower() != "base64" \
                        and data.endswith(eol):
                    data = data[:-len(eol)]
            entry["data"] = data.hex()
        result.append(entry)
    return result


SAFE_WORDS = ["alpha", "beta", "gamma", ".dot", "..two", "tab\there", "x" * 90, "end"]


def safe_text(rng, lines):
    return text_body(rng, lines, SAFE_WORDS, 1)


def base64_lines(data):
    import base64
    text = base64.b64encode(data).decode()
    return "".join(text[i:i + 76] + "\n" for i in range(0, len(text), 76))


def with_junk(rng, text):
    # Characters outside the alphabet anywhere but among the last group,
    # where padding stands.
    body, tail = text[:-6], text[-6:]
    out = []
    for c in body:
        if rng.random() < 0.05:
            out.append(rng.choice("!*.~-@#"))
        out.append(c)
    return "".join(out) + tail


# A blank line that ends in CR LF whatever the message's other lines end in.
CR_LF_BLANK = "\x01"


def damaged(rng, index):
    shape = index % 12
    b = "b%d.x" % index
    head = "From: a%d@example.test\nTo: rcpt@example.test\nSubject: damaged %d (%d)\n" % (index, index, shape)
    text = "Content-Type: text/plain\n\n" + safe_text(rng, rng.randint(1, 5))
    data = bytes(rng.randrange(256) for _ in range(rng.choice([1, 2, 3, 57, 300, 1000])))
    attach = ("Content-Type: application/octet-stream; name=\"d%d.bin\"\n"
              "Content-Transfer-Encoding: base64\n\n" % index) + base64_lines(data)
    mixed = "Content-Type: multipart/mixed; boundary=\"%s\"\n\n" % b
    if shape == 0:  # transport padding behind delimiter lines
        pads = [" ", "\t", "  \t", ""]
        return (head + mixed + "--%s%s\n" % (b, rng.choice(pads)) + text +
                "--%s%s\n" % (b, rng.choice(pads)) + attach + "--%s--%s\n" % (b, rng.choice(pads)))
    if shape == 1:  # white space around "="
        return (head + "Content-Type: multipart/mixed; boundary = \"%s\"\n\n" % b + "--%s\n" % b + text +
                "--%s\n" % b + attach.replace("name=", "name = ", 1) + "--%s--\n" % b)
    if shape == 2:  # ";" inside quoted values
        return (head + mixed + "--%s\n" % b + text + "--%s\n" % b +
                attach.replace("name=\"d", "name=\"a;b d", 1) + "--%s--\n" % b)
    if shape == 3:  # nested multipart without its close delimiter
        inner = "i%d.y" % index
        return (head + mixed + "--%s\n" % b + "Content-Type: multipart/alternative; boundary=\"%s\"\n\n" % inner +
                "--%s\n" % inner + text + "--%s\n" % inner + "Content-Type: text/html\n\n<p>x</p>\n" +
                "--%s\n" % b + attach + "--%s\n" % b + text + "--%s--\n" % b)
    if shape == 4:  # a multipart without any delimiter line
        return head + mixed + "line one\n\n\n" + safe_text(rng, rng.randint(1, 4)) + "\n"
    if shape == 5:  # a part header ended by a delimiter line
        return (head + mixed + "--%s\n" % b + "Content-Type: text/plain; name=\"h%d.txt\"\n" % index +
                "--%s\n" % b + attach + "--%s\n" % b + "Content-Type: text/plain\n" + "--%s--\n" % b)
    if shape == 6:  # "=" without two hexadecimal digits
        lines = ["a=ZZ b", "=4 end", "c= d", "e=g1=41", "f=3d=3D", "soft=", "break " + rng.choice(SAFE_WORDS)]
        return (head + "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n" +
                "\n".join(rng.sample(lines, len(lines))) + "\nlast\n")
    if shape == 8:  # delimiter lines in a row
        return (head + mixed + "--%s\n--%s\n" % (b, b) + text + "--%s\n--%s\n--%s\n" % (b, b, b) + attach +
                "--%s--\n" % b)
    if shape == 9:  # a part header without its blank line
        return (head + mixed + "--%s\n" % b + "Content-Type: text/plain\nThis is the body\n" +
                safe_text(rng, rng.randint(1, 4)) + "--%s\n" % b + attach + "--%s--\n" % b)
    if shape == 10:  # LF header lines, then a CR LF blank line (CR_LF_BLANK stands for it)
        return (head + mixed[:-1] + CR_LF_BLANK + "--%s\n" % b + text + "--%s\n" % b + attach +
                "--%s--\n" % b)
    if shape == 11:  # the boundary as RFC 2231 sections, one of them encoded
        return (head + "Content-Type: multipart/mixed; boundary*0*=utf-8''%s;\n boundary*1=-z\n\n"
                % b.replace(".", "%2E") + "--%s-z\n" % b + text + "--%s-z\n" % b + attach + "--%s-z--\n" % b)
    # base64 with characters outside its alphabet
    return (head + mixed + "--%s\n" % b + text + "--%s\n" % b +
            attach.split("\n\n", 1)[0] + "\n\n" + with_junk(rng, base64_lines(data)) + "--%s--\n" % b)


def main():
    outdir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    damaged_count = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    rng = random.Random(20261216)
    kinds = ["text", "binary", "mixed", "nested", "alternative", "deep"]
    manifest = []
    for index in range(count):
        msg = build(rng, kinds[index % len(kinds)], index)
        for eol, tag in ((b"\r\n", "crlf"), (b"\n", "lf")):
            raw = msg.as_bytes(policy=policy.default.clone(linesep=eol.decode()))
            name = "gen_%02d_%s.eml" % (index, tag)
            with open("%s/%s" % (outdir, name), "wb") as f:
                f.write(stored_form(raw, eol))
            manifest.append({"file": name, "parts": expected_parts(raw, eol)})
    for index in range(damaged_count):
        text = damaged(rng, index).encode()
        for eol, tag in ((b"\r\n", "crlf"), (b"\n", "lf")):
            raw = text.replace(b"\n", eol).replace(CR_LF_BLANK.encode(), b"\r\n")
            name = "damaged_%02d_%s.eml" % (index, tag)
            with open("%s/%s" % (outdir, name), "wb") as f:
                f.write(stored_form(raw, eol))
            manifest.append({"file": name, "parts": expected_parts(raw, eol)})
    with open("%s/manifest.txt" % outdir, "w") as f:
        for entry in manifest:
            f.write("file %s\n" % entry["file"])
            for part in entry["parts"]:
                f.write("part %s %d %d %s %s\n" % (
                    part["type"], 1 if part["multipart"] else 0, part.get("count", 0),
                    part["name"].encode().hex() or "-", part.get("data", "") or "-"))
            f.write("end\n")

if __name__ == "__main__":
    main()
