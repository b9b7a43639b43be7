"""Python's email package on the header forms of header_words_test.cpp.

Reads lines "D <hex>" (a header value for email.header.decode_header) and
"P <hex of param name> <hex of parameter text>" (a Content-Type parameter
list for get_param and email.utils.collapse_rfc2231_value) on stdin; writes
one line per input: the UTF-8 result in hex, or "ERROR" when Python refuses.
"""
import email
import sys
from email.header import decode_header
from email.utils import collapse_rfc2231_value


def decoded(value):
    pieces = []
    for text, charset in decode_header(value):
        if isinstance(text, str):
            pieces.append(text)
        else:
            pieces.append(text.decode(charset or "ascii"))
    return "".join(pieces)


def param(name, params):
    message = email.message_from_string(
        "Content-Type: application/octet-stream; " + params + "\n\nx\n")
    value = message.get_param(name)
    if value is None:
        return ""
    return collapse_rfc2231_value(value)


for line in sys.stdin:
    fields = line.split()
    try:
        if fields[0] == "D":
            text = bytes.fromhex(fields[1]).decode("utf-8", "surrogateescape") if len(fields) > 1 else ""
            result = decoded(text)
        else:
            result = param(bytes.fromhex(fields[1]).decode(), bytes.fromhex(fields[2]).decode("utf-8", "surrogateescape"))
        print(result.encode("utf-8").hex() or "-")
    except Exception:  # noqa: BLE001 - any refusal is an answer here
        print("ERROR")
