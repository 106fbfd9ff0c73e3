"""What every asset generator shares: the folder it writes into and the JSON it writes.

A generator writes into the folder given as its one argument (default: the repository's
assets/). Files it reads that a person edits ("Level 1.json") come from the repository's
assets/; files another generator writes (the templates) come from the output folder, so a run
into an empty folder shows whether the generators run in the right order.

Scenes and templates are JSON indented by one space, with vectors (arrays of two to four
numbers: positions, sizes, colours) on one line each, so a diff of a scene reads as the
numbers that changed.
"""
import json
import os
import sys

REPO_ASSETS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))


def output_folder(argv=None):
    """The folder named on the command line, or the repository's assets/."""
    args = sys.argv[1:] if argv is None else argv
    if len(args) > 1 or (args and args[0].startswith("-")):
        sys.exit(f"usage: {os.path.basename(sys.argv[0])} [OUTPUT_FOLDER]   (default: the repository's assets/)")
    return os.path.abspath(args[0]) if args else REPO_ASSETS


def subfolder(out, name):
    """out/name, made if it is not there yet."""
    path = os.path.join(out, name)
    os.makedirs(path, exist_ok=True)
    return path


def _is_vector(value):
    return (2 <= len(value) <= 4 and
            all(isinstance(x, (int, float)) and not isinstance(x, bool) for x in value))


def _encode(value, depth):
    inner = " " * (depth + 1)
    outer = " " * depth
    if isinstance(value, dict) and value:
        items = (inner + json.dumps(k) + ": " + _encode(v, depth + 1) for k, v in value.items())
        return "{\n" + ",\n".join(items) + "\n" + outer + "}"
    if isinstance(value, list) and value:
        if _is_vector(value):
            return "[" + ", ".join(json.dumps(x) for x in value) + "]"
        items = (inner + _encode(v, depth + 1) for v in value)
        return "[\n" + ",\n".join(items) + "\n" + outer + "]"
    return json.dumps(value)


def dumps(data):
    """The text of one scene or template file, ending in a newline."""
    return _encode(data, 0) + "\n"


def write_json(path, data):
    with open(path, "w") as f:
        f.write(dumps(data))
