"""Reads one composed message with Python's email package (the modern
policy) and prints, one a line in UTF-8, for every leaf part its content
type, its file name and, for a text part without a file name, its text as
the part's charset gives it (line ends as LF, then backslash and LF written
as \\\\ and \\n); last "defects N" for the whole message.

    read_parts.py MESSAGE_FILE
"""

import email
import email.policy
import sys


def escaped(text):
    return text.replace("\r\n", "\n").replace("\\", "\\\\").replace("\n", "\\n")


def main():
    with open(sys.argv[1], "rb") as message_file:
        message = email.message_from_binary_file(message_file, policy=email.policy.default)
    out = []
    defects = 0
    for part in message.walk():
        defects += len(part.defects)
        if part.is_multipart():
            continue
        filename = part.get_filename() or ""
        text = ""
        if part.get_content_maintype() == "text" and not filename:
            text = escaped(part.get_content())
        out.append("%s\t%s\t%s" % (part.get_content_type(), filename, text))
    out.append("defects %d" % defects)
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


main()
