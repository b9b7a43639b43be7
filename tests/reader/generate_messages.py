#!/usr/bin/env python3
"""Writes varied stored message files with Python's email package, an
independent MIME writer, and a manifest of what each part must decode to.

Usage: generate_messages.py OUTDIR [COUNT]

OUTDIR/manifest.txt lists, per message, a line "file NAME" and one line per
part: "part TYPE MULTIPART COUNT NAME-HEX DATA-HEX" ("-" for an empty hex
field), then "end".

Every message is written twice, with CR LF and with bare LF line ends, in the
stored form a POP3 retrieval leaves: lines that begin with "." carry a
stuffing dot, and the terminating dot line closes the file. The expected part
list comes from Python's own parser: parts in walk() order without the root
(a message that is not multipart is its own only part), with each leaf's
decoded bytes.
"""
import email
import quopri
import random
import sys
from email import policy
from email.message import EmailMessage

WORDS = ["alpha", "beta", "gamma", "delta", ".dot", "..two", "=equal", "tab\there",
         "trailing  ", "x" * 90, "", ".", "caf\u00e9", "end"]


def text_body(rng, lines):
    out = []
    for _ in range(lines):
        out.append(" ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 6))))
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


def main():
    outdir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 24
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
