"""Reads one composed message with Python's email package (the modern
policy, which decodes RFC 2047 words and RFC 2231 parameters) and prints,
one a line in UTF-8: Subject, From, To, then for every attachment part its
get_filename() and its Content-Type name. Also "defects N" for the whole
message, so a header the parser had to repair shows.

    read_intl.py MESSAGE_FILE
"""

import email
import email.policy
import sys


def main():
    with open(sys.argv[1], "rb") as message_file:
        message = email.message_from_binary_file(message_file, policy=email.policy.default)
    out = [str(message["Subject"]), str(message["From"]), str(message["To"])]
    defects = len(message.defects)
    for part in message.walk():
        defects += len(part.defects)
        if part.get_content_disposition() == "attachment":
            out.append(part.get_filename() or "")
            out.append(part.get_param("name") if isinstance(part.get_param("name"), str)
                       else email.utils.collapse_rfc2231_value(part.get_param("name")))
    out.append("defects %d" % defects)
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


main()
