#!/usr/bin/env python3
"""Checks the answers to queries with the readers that use them: vim and python's json.

    check_queries.py KOBRIL VIM GOLDEN_DIR FIXTURES_DIR WORK_ROOT [SEED]

SEED (default 2026) makes the random applications; a failure names it.

The golden cases that ask a question with places are run twice, as text and as JSON: the JSON
must parse strictly and say what the text lines say, and vim, given the text as a quickfix
list (vim -q), must land on each place's file and line, where the line it shows is the place's
text. Then random applications are generated: on each, --callers and --callees of every entry
must list what the JSON view lists, and --dead (and the view's own dead marks) what a walk
over the JSON view's references finds dead. A summary line ends a run on a terminal.
"""
import json
import os
import pty
import random
import re
import shutil
import subprocess
import sys

QUESTION = re.compile(r"--(callers|callees|references|definition|dead)(=|$)")


class Failure(Exception):
    pass


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise Failure("repeated key in " + repr(keys))
    return dict(pairs)


def reject_constant(text):
    raise Failure("not JSON: " + text)


def parse_json(data):
    try:
        return json.loads(data.decode("utf-8"), parse_constant=reject_constant,
                          object_pairs_hook=unique_keys)
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise Failure("not JSON: %s" % e)


def run(kobril, cwd, args, want_status=0):
    done = subprocess.run([kobril] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != want_status:
        raise Failure("%s: status %d, want %d: %s" % (" ".join(args), done.returncode,
                                                      want_status, done.stderr[-500:]))
    return done.stdout


def prepare(case_dir, fixtures, work_root):
    work = os.path.join(work_root, os.path.basename(case_dir))
    script = os.path.join(os.path.dirname(fixtures), "prepare_case.sh")
    done = subprocess.run(["bash", script, case_dir, work], check=True, stdout=subprocess.PIPE)
    with open(os.path.join(case_dir, "args")) as f:
        args = f.read().splitlines()
    return done.stdout.decode().rstrip("\n"), args


def visible(text):
    """A line as the text answer shows it: control characters but tabs as their pictures."""
    return "".join(chr(0x2400 + ord(c)) if ord(c) < 0x20 and c != "\t"
                   else "\u2421" if c == "\x7f" else c for c in text)


VIM_SCRIPT = r"""
let out = []
let n = len(filter(getqflist(), 'v:val.valid'))
if n > 0
  silent cfirst
  for i in range(n)
    call add(out, expand('%') . "\t" . line('.') . "\t" . col('.') . "\t" . getline('.'))
    if i + 1 < n
      silent cnext
    endif
  endfor
endif
call writefile(out, 'vim-landed.txt', 'b')
qa!
"""


def vim_landings(vim, run_dir, answers):
    """Where vim lands on each entry of the quickfix list read from answers: (file, line,
    column, the line's bytes)."""
    with open(os.path.join(run_dir, "answers.txt"), "wb") as f:
        f.write(answers)
    with open(os.path.join(run_dir, "landed.vim"), "w") as f:
        f.write(VIM_SCRIPT)
    # Lines are taken as they are: vim must not pick an encoding or file format of its own
    # that would shift what a line holds.
    subprocess.run([vim, "-es", "-N", "-u", "NONE", "-i", "NONE", "--cmd", "set enc=latin1",
                    "-q", "answers.txt", "-S", "landed.vim"], cwd=run_dir,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    landed = []
    with open(os.path.join(run_dir, "vim-landed.txt"), "rb") as f:
        for line in f.read().split(b"\n"):
            if line:
                name, number, column, text = line.split(b"\t", 3)
                landed.append((name.decode("latin-1"), int(number), int(column), text))
    return landed


def check_landings(vim, run_dir, text, places, what):
    """vim, given the text answer as a quickfix list in run_dir, lands on each JSON place: its
    file, line and column, where the line it shows is the place's text. The lines of places no
    editor can open (a pipe, a device, a name with a colon) are left out."""
    lines = [l for l in text.split(b"\n") if l][:len(places)]
    kept = [(l, p) for l, p in zip(lines, places)
            if ":" not in p["file"] and os.path.isfile(os.path.join(run_dir, p["file"]))]
    text = b"".join(l + b"\n" for l, _ in kept)
    places = [p for _, p in kept]
    landed = vim_landings(vim, run_dir, text)
    if len(landed) != len(places):
        raise Failure("%s: vim landed %d times, %d places" % (what, len(landed), len(places)))
    for (name, number, column, got), p in zip(landed, places):
        if (name, number, column) != (p["file"], p["line"], p["column"]):
            raise Failure("%s: vim landed on %s:%d:%d, not %s:%d:%d" % (
                what, name, number, column, p["file"], p["line"], p["column"]))
        if got.decode("cp437").strip(" \t\r\f") != p["text"]:
            raise Failure("%s: vim shows %r at %s:%d, the answer %r" %
                          (what, got, name, number, p["text"]))


def check_golden(kobril, vim, golden, fixtures, work_root):
    checked = 0
    for case in sorted(os.listdir(golden)):
        case_dir = os.path.join(golden, case)
        args_file = os.path.join(case_dir, "args")
        if not os.path.isfile(args_file):
            continue
        with open(args_file) as f:
            args = f.read().splitlines()
        if not any(QUESTION.match(a) for a in args) or any(a.startswith("--format") or
                                                            a.startswith("--output")
                                                            for a in args):
            continue
        run_dir, args = prepare(case_dir, fixtures, work_root)
        status = int(open(os.path.join(case_dir, "expected.status")).read())
        if status != 0:
            continue
        text = run(kobril, run_dir, args)
        doc = parse_json(run(kobril, run_dir, args + ["--format=json"]))
        places = doc["places"]
        lines = [l for l in text.decode("utf-8").split("\n") if l]
        if "--dead" in args:
            counted = lines.pop()  # the dead, the unused, the problem statements in live code
            want = "%d dead entr%s and %d unused script file%s; %d problem statement" % (
                doc["dead"], "y" if doc["dead"] == 1 else "ies", doc["unused"],
                "" if doc["unused"] == 1 else "s", doc["live_problems"])
            if not counted.startswith(want) or doc["dead"] + doc["unused"] != len(places):
                raise Failure("%s: %r, JSON %r" % (case, counted, want))
        if len(lines) != len(places):
            raise Failure("%s: %d lines, %d places in JSON" % (case, len(lines), len(places)))
        for line, p in zip(lines, places):
            where = "%s:%d:%d:" % (p["file"], p["line"], p["column"])
            if not line.startswith(where) or not line.endswith(visible(p["text"])):
                raise Failure("%s: line %r, JSON place %r" % (case, line, p))
        check_landings(vim, run_dir, text, places, case)
        checked += 1
    if checked == 0:
        raise Failure("no golden case asks a question")
    print("ok   %d golden cases: JSON parsed, vim landed on every place" % checked)


def on_terminal(kobril, cwd, args):
    """What kobril writes to standard error when it is a terminal; standard output is a pipe."""
    master, slave = pty.openpty()
    done = subprocess.Popen([kobril] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    err = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the other end closed
            break
        if not chunk:
            break
        err += chunk
    done.communicate()
    os.close(master)
    return done.returncode, err.decode("utf-8").replace("\r\n", "\n")


def check_terminal(kobril, golden, fixtures, work_root):
    """A run ends with a summary line when standard error is a terminal, a query too, and a
    query on a terminal shows no progress."""
    run_dir, _ = prepare(os.path.join(golden, "dead-listing"), fixtures, work_root)
    doc = parse_json(run(kobril, run_dir, ["--format=json", "main"]))
    dead = parse_json(run(kobril, run_dir, ["--dead", "--format=json", "main"]))
    want = ("kobril: %d scripts, %d procedures, %d unresolved, %d problem statements, %d dead\n"
            % (len(doc["scripts"]), len(doc["procedures"]),
               len(doc["unresolved"]["scripts"]) + len(doc["unresolved"]["procedures"]),
               len(doc["problems"]), dead["dead"]))
    status, err = on_terminal(kobril, run_dir, ["main"])
    if status != 0 or not err.endswith(want) or ">>Processing main" not in err:
        raise Failure("on a terminal: status %d, %r; want progress and %r" % (status, err, want))
    os.remove(os.path.join(run_dir, "Kobril.err"))
    status, err = on_terminal(kobril, run_dir, ["--callers=total", "main"])
    if status != 0 or err != want:
        raise Failure("a query on a terminal: status %d, %r; want %r alone" % (status, err, want))
    if os.path.exists(os.path.join(run_dir, "Kobril.err")):
        raise Failure("a query on a terminal wrote Kobril.err")
    print("ok   the summary line on a terminal, and nothing else for a query")


# ---- random applications ----------------------------------------------------------------

def generate(rng, folder):
    """A random application in folder: scripts main (the first) and s1 to sN, procedures P0 to PM each
    defined once, calls of undefined Q procedures, missing scripts, problem statements and an
    additional scripts file. Returns what each script names, as (named, kind, line)."""
    scripts = ["main"] + ["s%d" % i for i in range(1, rng.randint(2, 9))]
    procs = ["P%d" % i for i in range(rng.randint(0, 9))]
    home = {p: rng.choice(scripts) for p in procs}

    def statement():
        """A statement and what it names: (named, kind), or None."""
        roll = rng.random()
        if roll < 0.25:
            target = rng.choice(scripts + ["gone%d" % rng.randint(0, 2)])
            return 'PLAY "%s"' % target, (target, "play")
        if roll < 0.35:
            target = rng.choice(scripts)
            return 'READLIB "%s"' % target, (target, "readlib")
        if roll < 0.4:
            target = rng.choice(scripts)
            return 'AUTOLIB = "%s"' % target, (target, "autolib")
        if roll < 0.45:
            return "PLAY choice%d" % rng.randint(0, 9), None
        if roll < 0.55:
            target = "Q%d" % rng.randint(0, 3)
            return "x = %s(1)" % target, (target.lower() + "()", "call")
        if roll < 0.9 and procs:
            target = rng.choice(procs)
            return "%s()" % target, (target.lower() + "()", "call")
        return "y = 1", None

    made = {}
    for s in scripts:
        lines = []
        named = made.setdefault(s, [])

        def add(indent):
            text, names = statement()
            lines.append(indent + text)
            if names:
                named.append(names + (len(lines),))

        for p in [p for p in procs if home[p] == s]:
            lines.append("PROC %s()" % p)
            for _ in range(rng.randint(0, 3)):
                add("  ")
            lines.append("ENDPROC")
            for _ in range(rng.randint(0, 2)):
                add("")
        for _ in range(rng.randint(0, 4)):
            add("")
        with open(os.path.join(folder, s + ".sc"), "w") as f:
            f.write("\n".join(lines) + "\n")
    extra = [rng.choice(scripts) for _ in range(rng.randint(0, 2))]
    with open(os.path.join(folder, "extra.lst"), "w") as f:
        f.write("".join(e + "\n" for e in extra))
    return made


def refs(item):
    return [(item["name"].lower(), r["kind"], r["line"]) for r in item["references"]]


def view_callers(doc, key):
    for entry in entries(doc):
        if entry["name"].lower() == key:
            return sorted(r for c in entry["called_by"] for r in refs(c) if c["references"])
    return None


def entries(doc):
    return (doc["scripts"] + doc["procedures"] + doc["unresolved"]["scripts"] +
            doc["unresolved"]["procedures"])


def view_callees(doc, key):
    found = []
    for entry in doc["scripts"] + doc["procedures"]:
        if entry["name"].lower() == key:
            found += [r for c in entry["calls"] for r in refs(c)]
    # What the entry names but cannot be resolved is listed under the unresolved names.
    for entry in doc["unresolved"]["scripts"] + doc["unresolved"]["procedures"]:
        for c in entry["called_by"]:
            if c["name"].lower() == key:
                found += [(entry["name"].lower(), r["kind"], r["line"]) for r in c["references"]]
    return sorted(found)


def dead_by_walk(doc):
    """The scripts and procedures no live statement leads to, by the JSON view alone."""
    scripts = {s["name"].lower(): s for s in doc["scripts"]}
    procs = {p["name"].lower(): p for p in doc["procedures"]}
    inside = {}  # script -> the references made inside its procedures
    for p in doc["procedures"]:
        inside.setdefault(p["defined_in"]["script"].lower(), []).extend(
            (c["name"].lower(), r["kind"], r["line"]) for c in p["calls"]
            for r in c["references"])

    def statements(node):
        kind, key = node
        if kind == "procedure":
            return [r for c in procs[key]["calls"] for r in refs(c)]
        made = [r for c in scripts[key]["calls"] for r in refs(c)]
        top = list(made)
        for r in inside.get(key, []):
            top.remove(r)
        return top

    live = set()
    todo = [("script", doc["first_script"].lower())]
    for s in doc["scripts"]:
        for c in s["called_by"]:
            if c["name"] == "*Command line*":
                todo.append(("script", s["name"].lower()))
    while todo:
        node = todo.pop()
        if node in live:
            continue
        live.add(node)
        for target, kind, _ in statements(node):
            if kind == "call" and target in procs:
                todo.append(("procedure", target))
            elif kind != "call" and target in scripts:
                todo.append(("script", target))
    return sorted([k for k in scripts if ("script", k) not in live] +
                  [k for k in procs if ("procedure", k) not in live])


def answer_places(kobril, folder, question, name):
    doc = parse_json(run(kobril, folder, ["--%s=%s" % (question, name), "--format=json",
                                          "main", "extra.lst"]))
    return doc["places"]


def check_unused(kobril, folder, doc, made, where):
    """Every unused script file is a name the queries know: nothing calls or names it, its
    definition is its line 1, its callees are what it names, and --dead lists it."""
    for name in doc["unused_scripts"]:
        for question in ("callers", "references"):
            places = answer_places(kobril, folder, question, name)
            if places:
                raise Failure("%s: %s of unused %s: %r" % (where, question, name, places))
        places = answer_places(kobril, folder, "definition", name + ".sc")
        if [(p["file"], p["line"], p["column"], p["kind"]) for p in places] != \
                [(name + ".sc", 1, 1, "unused")]:
            raise Failure("%s: definition of unused %s: %r" % (where, name, places))
        got = sorted((p["named"], p["kind"], p["line"])
                     for p in answer_places(kobril, folder, "callees", name.upper()))
        if got != sorted(made[name]):
            raise Failure("%s: callees of unused %s: %r, written %r" % (where, name, got,
                                                                      sorted(made[name])))
    return len(doc["unused_scripts"])


def check_random(kobril, work_root, seed, count):
    rng = random.Random(seed)
    unused_files = 0
    for n in range(count):
        folder = os.path.join(work_root, "random-%d" % n)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        made = generate(rng, folder)
        doc = parse_json(run(kobril, folder, ["--format=json", "main", "extra.lst"]))
        unused_files += check_unused(kobril, folder, doc, made, "random %d (seed %d)" % (n, seed))
        for entry in entries(doc):
            key = entry["name"].lower()
            places = answer_places(kobril, folder, "callers", entry["name"])
            got = sorted([(p["caller"], p["kind"], p["line"]) for p in places] +
                         [(p["procedure"], p["kind"], p["line"]) for p in places
                          if p["procedure"] is not None])
            want = view_callers(doc, key)
            if got != want:
                raise Failure("random %d (seed %d): callers of %s: %r, the view %r" %
                              (n, seed, key, got, want))
            got = sorted((p["named"], p["kind"], p["line"])
                         for p in answer_places(kobril, folder, "callees", entry["name"]))
            want = view_callees(doc, key)
            if got != want:
                raise Failure("random %d (seed %d): callees of %s: %r, the view %r" %
                              (n, seed, key, got, want))
        dead = parse_json(run(kobril, folder, ["--dead", "--format=json", "main",
                                               "extra.lst"]))
        got = sorted(p["named"] for p in dead["places"] if p["kind"] != "unused")
        unused = sorted(p["named"] for p in dead["places"] if p["kind"] == "unused")
        if unused != sorted(doc["unused_scripts"]) or dead["unused"] != len(unused):
            raise Failure("random %d (seed %d): --dead lists unused %r, the view %r" %
                          (n, seed, unused, doc["unused_scripts"]))
        want = dead_by_walk(doc)
        if got != want:
            raise Failure("random %d (seed %d): dead %r, the walk over the view %r" %
                          (n, seed, got, want))
        flagged = sorted(e["name"].lower() for e in doc["scripts"] + doc["procedures"]
                         if e["dead"])
        summary = doc["dead"]
        if flagged != want or summary["scripts"] + summary["procedures"] != len(want):
            raise Failure("random %d (seed %d): the view marks %r dead (%r), the walk %r" %
                          (n, seed, flagged, summary, want))
    if unused_files == 0:
        raise Failure("no random application (seed %d) has an unused file" % seed)
    print("ok   %d random applications (seed %d): callers, callees, dead code and %d unused "
          "files" % (count, seed, unused_files))


def main():
    kobril, vim, golden, fixtures, work_root = [os.path.abspath(a) for a in sys.argv[1:6]]
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 2026
    shutil.rmtree(work_root, ignore_errors=True)
    os.makedirs(work_root)
    try:
        check_golden(kobril, vim, golden, fixtures, work_root)
        check_terminal(kobril, golden, fixtures, work_root)
        check_random(kobril, work_root, seed, 40)
    except Failure as e:
        print("FAIL " + str(e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
