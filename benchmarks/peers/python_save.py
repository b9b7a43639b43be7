"""The yardstick in Python: the standard email package opens the stored
message and saves the first part with a file name, decoded.
usage: python3 python_save.py MAILFILE OUT"""
import email
import email.policy
import sys


def main() -> int:
    with open(sys.argv[1], "rb") as source:
        message = email.message_from_binary_file(source, policy=email.policy.default)
    for part in message.walk():
        if part.get_filename():
            with open(sys.argv[2], "wb") as target:
                target.write(part.get_payload(decode=True))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
