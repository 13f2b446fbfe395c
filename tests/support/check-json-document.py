#!/usr/bin/python3
# Checks one document of tavelon /J, read on standard input, against the JSON Schema whose
# path is the argument. Exit code 0: the document is one; 1: it is not, and the first
# problem is on standard output in one line; 2: the check itself could not be made.
# Also checks what the schema cannot see: the text is ASCII with CR LF line ends, and no
# object holds a key twice (json.loads would keep only the last).
import json
import re
import sys

from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError, best_match

MESSAGE_LIMIT = 300  # characters of the line printed
QUOTE_LIMIT = 80  # characters of the wrong value quoted in it


class NotADocument(Exception):
    pass


def reject_duplicates(pairs):
    keys = [key for key, _ in pairs]
    for key in keys:
        if keys.count(key) > 1:
            raise NotADocument(f"key {key!r} appears twice in one object")
    return dict(pairs)


def reject_constant(name):
    raise NotADocument(f"{name} is not a JSON number")


def parse(text):
    if not text:
        raise NotADocument("empty: no document")
    other = re.search(rb"[^\x20-\x7e\r\n]", text)
    if other:
        raise NotADocument(f"byte 0x{other[0][0]:02x} at offset {other.start()}: the document is printable ASCII")
    bare = text.replace(b"\r\n", b"")
    if b"\n" in bare or b"\r" in bare:
        raise NotADocument("a line end other than CR LF")
    if not text.endswith(b"\r\n"):
        raise NotADocument("the last line has no CR LF")
    try:
        return json.loads(text.decode("ascii"), object_pairs_hook=reject_duplicates, parse_constant=reject_constant)
    except json.JSONDecodeError as error:
        raise NotADocument(f"not JSON: {error}") from None


def one_line(text):
    text = " ".join(text.split())
    return text if len(text) <= MESSAGE_LIMIT else text[: MESSAGE_LIMIT - 3] + "..."


def main():
    if len(sys.argv) != 2:
        print("usage: check-json-document.py SCHEMA < DOCUMENT", file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], encoding="utf-8") as file:
            schema = json.load(file)
        Draft202012Validator.check_schema(schema)
    except (OSError, ValueError, SchemaError) as error:
        print(f"cannot use the schema {sys.argv[1]}: {one_line(str(error))}", file=sys.stderr)
        return 2
    try:
        document = parse(sys.stdin.buffer.read())
    except NotADocument as problem:
        print(one_line(str(problem)))
        return 1
    error = best_match(Draft202012Validator(schema).iter_errors(document))
    if error is None:
        return 0
    # The message quotes the value that is wrong: a whole listing, for a listing.
    message = error.message
    quoted = repr(error.instance)
    if len(quoted) > QUOTE_LIMIT:
        message = message.replace(quoted, quoted[: QUOTE_LIMIT - 3] + "...")
    print(one_line(f"{error.json_path}: {message}"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
