#!/usr/bin/env python3
"""Checks the JSON view against the text report, case by case.

    check_json.py KOBRIL GOLDEN_DIR FIXTURES_DIR WORK_ROOT

Every case folder of GOLDEN_DIR is prepared as run_golden.sh does it (copy, shared fixtures,
setup.sh, run-in, args) and kobril runs there twice: for the text report, and with
--format=json appended. The JSON must parse strictly (UTF-8, no NaN, no repeated key), hold
the report's entries and lists, in the report's order, and join: every list item to an entry by
its key, every reference to the procedure it stands in. A generated case of hostile names
follows: its names must come out decoded as code page 437.
"""
import json
import os
import re
import shutil
import subprocess
import sys

NAME_FIELD = 27
LIST_INDENT = 38
KINDS = {"play", "readlib", "autolib", "additional", "call"}
LABELS = ("called by: ", "found in:  ", "calls:     ")


class Failure(Exception):
    pass


def prepare(case_dir, fixtures, work_root):
    """The case laid out in WORK_ROOT by prepare_case.sh, as run_golden.sh does; returns
    (run_dir, args). The fixtures are those next to prepare_case.sh."""
    work = os.path.join(work_root, os.path.basename(case_dir))
    script = os.path.join(os.path.dirname(fixtures), "prepare_case.sh")
    done = subprocess.run(["bash", script, case_dir, work], check=True, stdout=subprocess.PIPE)
    run_dir = done.stdout.decode().rstrip("\n")
    args = []
    args_file = os.path.join(case_dir, "args")
    if os.path.isfile(args_file):
        with open(args_file, "rb") as f:
            args = [a.decode("latin-1") for a in f.read().split(b"\n")]
            if args and args[-1] == "":
                args.pop()
    return run_dir, args


def run(kobril, run_dir, args):
    done = subprocess.run([kobril] + args, cwd=run_dir, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout, done.stderr


def reject_constant(text):
    raise Failure("not JSON: " + text)


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise Failure("repeated key in " + repr(keys))
    return dict(pairs)


def parse_json(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Failure("not UTF-8: %s" % e)
    try:
        return json.loads(text, parse_constant=reject_constant, object_pairs_hook=unique_keys)
    except json.JSONDecodeError as e:
        raise Failure("does not parse: %s" % e)


def odd_names(doc):
    """Names the report cannot be parsed around: the line and page breaks that frame it, and
    names whose end or text could be taken for the padding or a label."""
    found = set()

    def note(name):
        if ("\n" in name or "\f" in name or name.endswith(" ") or name.startswith(" ")
                or any(label.strip() in name for label in LABELS)):
            found.add(name)

    for group in (doc["scripts"], doc["procedures"], doc["unresolved"]["scripts"],
                  doc["unresolved"]["procedures"]):
        for entry in group:
            note(entry["name"])
            for key in ("called_by", "calls"):
                for item in entry.get(key, []):
                    note(item["name"])
    for name in doc["unused_scripts"]:
        note(name)
    return found


def parse_entries(body, head_label, section):
    """Entries of a section: (name, {label: list text with the wraps taken out})."""
    entries = []
    for block in body.split("\n\n"):
        if block == "":
            continue
        lines = block.split("\n")
        head = lines[0]
        start = NAME_FIELD
        while start <= len(head) and not (head[start:].startswith(head_label)
                                           and head[start - 1] == " "):
            start += 1
        if start > len(head):
            raise Failure("%s: no %r in %r" % (section, head_label, head))
        name = head[:start - 1]
        name = name.rstrip(" ") if start == NAME_FIELD else name
        fields = {head_label: head[start + len(head_label):]}
        label = head_label
        for line in lines[1:]:
            if line.startswith(" " * LIST_INDENT) and not line[NAME_FIELD:].startswith(LABELS):
                fields[label] += line[LIST_INDENT:]
                continue
            if not line.startswith(" " * NAME_FIELD):
                raise Failure("%s: unexpected line %r" % (section, line))
            label = line[NAME_FIELD:NAME_FIELD + 11]
            if label not in LABELS:
                raise Failure("%s: unexpected label in %r" % (section, line))
            fields[label] = line[NAME_FIELD + 11:]
        entries.append((name, fields))
    return entries


def list_text(items):
    return "".join(item["name"] + " " for item in items)


def compare_list(where, text, items):
    if not items:
        if text not in ("*NONE*", ""):
            raise Failure("%s: report lists %r, JSON none" % (where, text))
    elif text != list_text(items):
        raise Failure("%s: report lists %r, JSON %r" % (where, text.split(" "),
                                                         [i["name"] for i in items]))


def check_references(where, items):
    for item in items:
        refs = item["references"]
        for ref in refs:
            if set(ref) != {"kind", "line", "procedure"} or ref["kind"] not in KINDS \
                    or not isinstance(ref["line"], int) or ref["line"] < 0 \
                    or not (ref["procedure"] is None or isinstance(ref["procedure"], str)):
                raise Failure("%s %s: bad reference %r" % (where, item["name"], ref))
        if item["name"] == "*USER*":
            if refs:
                raise Failure("%s: *USER* with references" % where)
        elif not refs:
            raise Failure("%s %s: no reference" % (where, item["name"]))
        elif item["name"] == "*Command line*" and any(r["kind"] != "additional" for r in refs):
            raise Failure("%s: *Command line* reference of another kind" % where)


def compare_section(section, parsed, entries, odd, skipped, keys):
    if len(parsed) != len(entries):
        raise Failure("%s: report has %d entries, JSON %d: %r" % (
            section, len(parsed), len(entries), [e["name"] for e in entries]))
    for (name, fields), entry in zip(parsed, entries):
        where = "%s %s" % (section, entry["name"])
        for key in ("called_by", "calls"):
            if key in keys.values():
                check_references(where + " " + key, entry[key])
        names = {entry["name"]} | {i["name"] for k in ("called_by", "calls")
                                   if k in keys.values() for i in entry[k]}
        if names & odd:
            skipped.append(where)
            continue
        if name != entry["name"]:
            raise Failure("%s: report names it %r" % (where, name))
        for label, key in keys.items():
            if label == "found in:  ":
                if fields.get(label) != entry["defined_in"]["script"]:
                    raise Failure("%s: found in %r" % (where, fields.get(label)))
            else:
                compare_list(where + " " + key, fields.get(label), entry.get(key, []))


def fold(name):
    """The key of a name: A-Z to a-z, every other character as it is."""
    return name.translate(FOLD)


FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")
PSEUDO_CALLERS = {"*user*", "*command line*"}


def check_keys(doc):
    """Every entry carries its key, unique in its registry; every list item joins to an entry by
    its key; every reference names by key the procedure it stands in, one with an entry."""
    registries = {"scripts": doc["scripts"], "procedures": doc["procedures"],
                  "unresolved scripts": doc["unresolved"]["scripts"],
                  "unresolved procedures": doc["unresolved"]["procedures"]}
    by_key = {}
    for registry, entries in registries.items():
        keys = set()
        for entry in entries:
            if entry["key"] != fold(entry["name"]):
                raise Failure("%s %r: key %r" % (registry, entry["name"], entry["key"]))
            if entry["key"] in keys:
                raise Failure("%s: two entries of key %r" % (registry, entry["key"]))
            keys.add(entry["key"])
            by_key.setdefault(entry["key"], []).append((registry, entry))
    procedures = {e["key"] for e in doc["procedures"]}
    for registry, entries in registries.items():
        for entry in entries:
            own = entry["key"] if registry == "procedures" else None
            for list_key in ("called_by", "calls"):
                for item in entry.get(list_key, []):
                    where = "%s %r %s %r" % (registry, entry["name"], list_key, item["name"])
                    if item["key"] != fold(item["name"]):
                        raise Failure("%s: key %r" % (where, item["key"]))
                    joined = [r for r, _ in by_key.get(item["key"], [])]
                    if not joined and item["key"] not in PSEUDO_CALLERS:
                        raise Failure("%s: no entry of key %r" % (where, item["key"]))
                    if list_key == "called_by" and item["key"] not in PSEUDO_CALLERS \
                            and not {"scripts", "procedures"} & set(joined):
                        raise Failure("%s: a caller that is no script or procedure" % where)
                    # A procedure's references stand in it: those it made, those made to it
                    # by a caller that is a procedure.
                    caller = own if list_key == "calls" else (
                        item["key"] if "procedures" in joined and item["name"].endswith("()")
                        else None)
                    for ref in item["references"]:
                        if ref["procedure"] is not None and ref["procedure"] not in procedures:
                            raise Failure("%s: reference in %r, no procedure" % (
                                where, ref["procedure"]))
                        if caller is not None and ref["procedure"] != caller:
                            raise Failure("%s: reference in %r, not in %r" % (
                                where, ref["procedure"], caller))
    for problem in doc["problems"]:
        if problem["procedure"] is not None and fold(problem["procedure"]) not in procedures:
            raise Failure("problem in %r, no procedure" % problem["procedure"])


def check_against_report(doc, report, stderr, run_dir, args):
    """Raises Failure on a difference; returns the comparisons skipped as ambiguous."""
    skipped = []
    odd = odd_names(doc)
    text = report.decode("cp437")
    pages = text.split("\f\n")
    heads = ["MODULE CROSS REFERENCE\n\nSCRIPTS\n-------\n", "PROCEDURES\n----------\n",
             "UNRESOLVED REFERENCES\n---------------------\n", "UNUSED SCRIPTS\n--------------\n"]
    if len(pages) != 5 or pages[4] != "" or any(not p.startswith(h) for p, h in zip(pages, heads)):
        if any("\f" in n for n in odd):
            return ["every section (a name holds a form feed)"]
        raise Failure("report not in four sections")
    bodies = [p[len(h):] for p, h in zip(pages, heads)]
    if any("\n" in n for n in odd):
        return ["every section (a name holds a line feed)"]

    if doc["format"] != 1 or not isinstance(doc["kobril"], str):
        raise Failure("bad format or kobril")
    compare_section("script", parse_entries(bodies[0], "called by: ", "scripts"),
                    doc["scripts"], odd, skipped,
                    {"called by: ": "called_by", "calls:     ": "calls"})
    compare_section("procedure", parse_entries(bodies[1], "found in:  ", "procedures"),
                    doc["procedures"], odd, skipped,
                    {"found in:  ": "defined_in", "called by: ": "called_by",
                     "calls:     ": "calls"})
    unresolved = doc["unresolved"]["scripts"] + doc["unresolved"]["procedures"]
    parsed = [] if bodies[2] == "*NONE*" else parse_entries(bodies[2], "called by: ",
                                                              "unresolved")
    compare_section("unresolved", parsed, unresolved, odd, skipped,
                    {"called by: ": "called_by"})

    unused = bodies[3]
    prefix = "cannot get current directory\n"
    if unused.startswith(prefix) != doc["directory_unknown"]:
        raise Failure("directory_unknown differs")
    if unused.startswith(prefix):
        unused = unused[len(prefix):]
    names = [] if unused == "*NONE*\n" else unused.split("\n\n")[:-1]
    if names != doc["unused_scripts"]:
        raise Failure("unused scripts: report %r, JSON %r" % (names, doc["unused_scripts"]))

    # Cheap checks beyond the report: the file is there, the line count is the one said.
    counts = {}
    for m in re.finditer(r">>Processing (.*)\n  (\d+) lines\n", stderr.decode("cp437")):
        counts[m.group(1).lower()] = int(m.group(2))
    # Files are named from the directory the run reads in.
    base = os.path.join(run_dir, option_value(args, "-C", "--directory") or ".")
    for entry in doc["scripts"]:
        if entry["file"] is not None and not os.path.lexists(os.path.join(
                base.encode(), cp437_bytes(entry["file"]))):
            raise Failure("script %s: no file %r" % (entry["name"], entry["file"]))
        said = counts.get(entry["name"].lower())
        if said is not None and not entry["read_failed"] and said != entry["lines"]:
            raise Failure("script %s: %d lines, stderr says %d" % (entry["name"],
                                                                  entry["lines"], said))
    for problem in doc["problems"]:
        if set(problem) != {"script", "procedure", "line", "statement"}:
            raise Failure("bad problem %r" % problem)
    return skipped


def cp437_bytes(text):
    return text.encode("cp437")


def with_format(args):
    """args asking for the JSON view: at the end, but before a "--" that ends the options."""
    if "--" in args:
        at = args.index("--")
        return args[:at] + ["--format=json"] + args[at:]
    return args + ["--format=json"]


def option_value(args, short, long):
    """The value of -s VALUE, --long VALUE or --long=VALUE, or None."""
    for i, arg in enumerate(args):
        if arg == "--":
            break
        if arg in (short, long) and i + 1 < len(args):
            return args[i + 1]
        if arg.startswith(long + "="):
            return arg[len(long) + 1:]
    return None


def output_file(args):
    """The file the view goes to instead of standard output, or None."""
    return option_value(args, "-o", "--output")


def run_view(kobril, run_dir, args):
    status, out, err = run(kobril, run_dir, args)
    target = output_file(args)
    if target is not None and status == 0:
        with open(os.path.join(run_dir, target), "rb") as f:
            out = f.read()
    return status, out, err


def check_case(kobril, run_dir, args, label):
    """Returns a note, or raises Failure."""
    if not args:
        return "skipped: no first script, nothing to append --format=json to"
    if any(a.startswith("--format") for a in args):
        return "skipped: the case chooses its own view"
    if any(re.match(r"--(callers|callees|references|definition|dead|tree)(=|$)", a) for a in args):
        return "skipped: the case asks a question, answered instead of a view"
    status, report, stderr = run_view(kobril, run_dir, args)
    json_status, data, _ = run_view(kobril, run_dir, with_format(args))
    if json_status != status:
        raise Failure("status %d with --format=json, %d without" % (json_status, status))
    if status != 0:
        return "no report (status %d): nothing to compare" % status
    if not report.startswith(b"MODULE CROSS REFERENCE\n"):
        return "no report (help or version): nothing to compare"
    doc = parse_json(data)
    check_keys(doc)
    skipped = check_against_report(doc, report, stderr, run_dir, args)
    if skipped:
        return "ambiguous report, comparison skipped for: " + ", ".join(skipped)
    return None


def hostile_case(work_root):
    """Names with what JSON and HTML reserve, control bytes and bytes 0x80 to 0xFF."""
    work = os.path.join(work_root, "hostile-names")
    if os.path.lexists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    extra = [b'say"hi"', b"back\\\\slash\\", b"{brace}[x]", b"<angle>&amp;",
             b"ctl\x01\x07\x1b\x7f", b"high\x80\x9a\xe1\xff"]
    with open(os.path.join(work, "extra"), "wb") as f:
        f.write(b"\n".join(extra) + b"\n")
    with open(os.path.join(work, "main.sc"), "wb") as f:
        f.write(b'PLAY "\x8e\x99menu"\n'
                b'PLAY "lost\x01\xb0\\\\{x}"\n'
                b'PROC Init()\n'
                b'   PLAY "\x8e\x99menu"\n'
                b'ENDPROC\n'
                b'Init()\n')
    with open(os.path.join(work.encode(), b"\x8e\x99menu.sc"), "wb") as f:
        f.write(b"Init()\n")
    # An unresolved literal is kept as written, its backslashes too.
    want = [b.decode("cp437") for b in extra + [b"\x8e\x99menu", b"lost\x01\xb0\\\\{x}"]]
    return work, ["main", "extra"], want


def all_names(doc):
    names = set()
    for group in (doc["scripts"], doc["procedures"], doc["unresolved"]["scripts"],
                  doc["unresolved"]["procedures"]):
        for entry in group:
            names.add(entry["name"])
            for key in ("called_by", "calls"):
                names.update(i["name"] for i in entry.get(key, []))
    return names


def main():
    kobril, golden, fixtures, work_root = [os.path.abspath(a) for a in sys.argv[1:5]]
    os.makedirs(work_root, exist_ok=True)
    failed = 0
    cases = sorted(d for d in os.listdir(golden) if os.path.isdir(os.path.join(golden, d)))
    for case in cases:
        try:
            run_dir, args = prepare(os.path.join(golden, case), fixtures, work_root)
            note = check_case(kobril, run_dir, args, case)
            print("ok   %s%s" % (case, "" if note is None else ": " + note))
        except Exception as e:  # a key missing or of the wrong type fails the case too
            print("FAIL %s: %s: %s" % (case, type(e).__name__, e))
            failed += 1

    try:
        run_dir, args, want = hostile_case(work_root)
        note = check_case(kobril, run_dir, args, "hostile-names")
        _, data, _ = run(kobril, run_dir, with_format(args))
        names = all_names(parse_json(data))
        missing = [n for n in want if n not in names]
        if missing:
            raise Failure("names not decoded as code page 437: %r" % missing)
        print("ok   hostile-names%s" % ("" if note is None else ": " + note))
    except Exception as e:
        print("FAIL hostile-names: %s: %s" % (type(e).__name__, e))
        failed += 1

    print("%d of %d cases failed" % (failed, len(cases) + 1))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
