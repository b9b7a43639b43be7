"""Reads one delivered message with Python's email package, a parser that
shares nothing with wrenmail, and prints what it found, one item a line,
fields separated by tabs:

    defects  COUNT  TEXT          every defect of the message and its parts
    header   NAME   VALUE         From, To, CC, Subject, Date, Content-Type
    part     TYPE   FILENAME  ENCODING  SIZE  PATH

Each leaf part's decoded payload is written to PATH in OUT_DIR, so the
caller compares bytes itself. Header values have their line ends turned
into LF, then backslash, CR, LF and tab written as \\\\, \\r, \\n, \\t.

    parse_delivered.py MESSAGE_FILE OUT_DIR
"""

import email
import email.policy
import os
import sys


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t"))


def main():
    message_path, out_dir = sys.argv[1], sys.argv[2]
    with open(message_path, "rb") as message_file:
        message = email.message_from_binary_file(message_file, policy=email.policy.compat32)

    defects = []
    leaves = []
    for part in message.walk():
        defects.extend(f"{type(d).__name__}" for d in part.defects)
        if not part.is_multipart():
            leaves.append(part)
    print(f"defects\t{len(defects)}\t{escaped(';'.join(defects))}")

    for name in ("From", "To", "CC", "Subject", "Date", "Content-Type"):
        value = message.get(name)
        if value is not None:
            print(f"header\t{name}\t{escaped(str(value).replace(chr(13) + chr(10), chr(10)))}")

    for index, part in enumerate(leaves):
        payload = part.get_payload(decode=True) or b""
        path = os.path.join(out_dir, f"part{index}.bin")
        with open(path, "wb") as out:
            out.write(payload)
        encoding = (part.get("Content-Transfer-Encoding") or "").strip()
        filename = part.get_filename() or ""
        print(f"part\t{part.get_content_type()}\t{escaped(filename)}\t{encoding}\t{len(payload)}\t{path}")


if __name__ == "__main__":
    main()
