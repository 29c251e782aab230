#!/usr/bin/env python3
"""A table of the names a maintainer may ask about and the order of the answers, each with its
whole standard output, standard error and exit status; and where --log and --no-log put the log.

    name_cases.py KOBRIL WORK_ROOT

The application has a file in capitals (ZETA.SC), a procedure named by a reserved word, listed in
a READLIB and a WRITELIB, a PROC CLOSED, a call of a procedure defined nowhere, a script of the
additional scripts file and an unreached one.
"""
import json
import os
import shutil
import subprocess
import sys

FILES = {
    "main.sc": 'READLIB "lib" PickForm, Foo\nFoo(2)\nPickForm(3)\nx = Cleanup()\n'
               'PLAY "Zeta"\nPLAY "alpha"\n',
    "lib.sc": "PROC Foo(x)\nENDPROC\nPROC PickForm()\nENDPROC\nPROC CLOSED LoadPeriod(a)\n"
              'ENDPROC\nWRITELIB "lib" Foo, PickForm\n',
    "ZETA.SC": "Foo(9)\n",
    "alpha.sc": "Foo(1)\n",
    "batch.sc": "y = 1\n",
    "extra.lst": "batch\n",
    "spare.sc": "Foo(4)\n",
}

USER_NOTE = ("kobril: --callers: *USER* stands for the scripts the run starts at, and nothing "
             "calls it; --definition, --callees and --tree answer with those scripts\n")

# (arguments, standard output, standard error, status)
CASES = [
    # Places in the report's order of names: ZETA.SC after main.sc, not before alpha.sc.
    (["--callers=foo", "main", "extra.lst"],
     "alpha.sc:1:1: alpha: Foo(1)\nmain.sc:2:1: main: Foo(2)\nZETA.SC:1:1: zeta: Foo(9)\n", "", 0),
    # The lists of READLIB and WRITELIB are mentions, past a reserved word too.
    (["--references=foo", "main"],
     "alpha.sc:1:1: Foo(1)\nlib.sc:7:16: WRITELIB \"lib\" Foo, PickForm\n"
     "main.sc:1:25: READLIB \"lib\" PickForm, Foo\nmain.sc:2:1: Foo(2)\nZETA.SC:1:1: Foo(9)\n",
     "", 0),
    (["--references=pickform", "main"],
     "lib.sc:7:21: WRITELIB \"lib\" Foo, PickForm\nmain.sc:1:15: READLIB \"lib\" PickForm, Foo\n",
     "", 0),
    (["--callers=pickform", "main"], "", "", 0),
    # A name the other naming knows: said with the option, and what it is there.
    (["--definition=LoadPeriod", "main"], "",
     "kobril: with --full-names, Loadperiod() is the procedure that PROC CLOSED defines at "
     "lib.sc:5:13; without it, that PROC defines Closed() and calls Loadperiod()\n"
     "kobril: Loadperiod() is defined nowhere: it is called at\n"
     "lib.sc:5:13: Closed(): PROC CLOSED LoadPeriod(a)\n", 0),
    (["--full-names", "--definition=LoadPeriod", "main"],
     "lib.sc:5:13: PROC CLOSED LoadPeriod(a)\n", "", 0),
    (["--full-names", "--definition=Closed", "main"], "",
     "kobril: no entry named 'Closed'; the closest: alpha, Cleanup(), Foo()\n"
     "kobril: without --full-names, Closed() is the procedure that each PROC CLOSED defines, "
     "1 PROC, at lib.sc:5:13; with it, each defines the name after CLOSED\n", 1),
    # An unresolved name's definition: defined nowhere, and where it is called.
    (["--definition=Cleanup", "main"], "",
     "kobril: Cleanup() is defined nowhere: it is called at\nmain.sc:4:5: main: x = Cleanup()\n",
     0),
    (["--definition=zeta", "main"], "ZETA.SC:1:1: Foo(9)\n", "", 0),
    # The report's pseudo names answer the scripts they stand for.
    (["--callers=*USER*", "main"], "", USER_NOTE, 0),
    (["--definition=*user*", "main", "extra.lst"],
     "main.sc:1:1: READLIB \"lib\" PickForm, Foo\n", "", 0),
    (["--definition=*USER*", "--all", "main"],
     "alpha.sc:1:1: Foo(1)\nbatch.sc:1:1: y = 1\nlib.sc:1:1: PROC Foo(x)\n"
     "main.sc:1:1: READLIB \"lib\" PickForm, Foo\nspare.sc:1:1: Foo(4)\nZETA.SC:1:1: Foo(9)\n",
     "", 0),
    (["--callees=*Command line*", "main", "extra.lst"], "extra.lst:1:1: batch\n", "", 0),
    (["--definition=*Command line*", "main", "extra.lst"], "batch.sc:1:1: y = 1\n", "", 0),
    (["--tree=*Command line*", "main", "extra.lst"], "batch  batch.sc:1\n", "", 0),
    (["--callers=*NONE*", "main"], "",
     "kobril: --callers: *NONE* stands for an empty list: it names nothing\n", 0),
    # A name that matches nothing: the closest names.
    (["--callers=fooo", "main"], "", "kobril: no entry named 'fooo'; the closest: Foo(), lib, "
     "main\n", 1),
    # Every entry point is a root of the tree.
    (["--tree", "main", "extra.lst"],
     "main  main.sc:1\n    lib  lib.sc:1\n    Foo()  lib.sc:1\n    Cleanup()  (unresolved)\n"
     "    zeta  ZETA.SC:1\n        Foo()  lib.sc:1 [see 3]\n    alpha  alpha.sc:1\n"
     "        Foo()  lib.sc:1 [see 3]\nbatch  batch.sc:1\n", "", 0),
    (["--tree", "--all", "--depth=0", "main"],
     "main  main.sc:1\nalpha  alpha.sc:1\nbatch  batch.sc:1\nlib  lib.sc:1\nspare  spare.sc:1\n"
     "zeta  ZETA.SC:1\n", "", 0),
    # A PROC named by a reserved word: no call reaches it, and --problems says so.
    (["--dead", "--problems", "main", "extra.lst"],
     "lib.sc:3:6: Pickform(): PROC PickForm()\nlib.sc:5:6: Closed(): PROC CLOSED LoadPeriod(a)\n"
     "spare.sc:1:1: spare (unused): Foo(4)\n"
     "2 dead entries and 1 unused script file; 0 problem statements stand in live code and could "
     "reach some of the dead\n",
     "lib.sc:3:6: Pickform() is named by a reserved word: no call can reach it: PROC PickForm()\n",
     0),
    (["--dead", "main"], None, "", 0),
    # A question writes no log, so it takes no --log.
    (["--log=x.log", "--callers=foo", "main"], "",
     "kobril: --callers writes no log: it takes no --log\nTry 'kobril --help'.\n", 2),
    (["--log=x.log", "-o", "x.log", "main"], "",
     "kobril: --log and --output name the same file: give two\nTry 'kobril --help'.\n", 2),
]


def make_application(folder):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, text in FILES.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


def run(kobril, cwd, args):
    done = subprocess.run([kobril] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return done.stdout.decode("utf-8"), done.stderr.decode("utf-8"), done.returncode


def check_cases(kobril, work):
    app = os.path.join(work, "app")
    make_application(app)
    failures = []
    for args, out, err, status in CASES:
        got = run(kobril, app, args)
        if (out is not None and got[0] != out) or got[1:] != (err, status):
            failures.append("%s:\n  got %r\n  wanted %r" % (args, got, (out, err, status)))
        if os.path.exists(os.path.join(app, "Kobril.err")):
            failures.append("%s: a question wrote Kobril.err" % args)
    # The JSON answer lists its places in the order of the text.
    doc = json.loads(run(kobril, app, ["--format=json", "--callers=foo", "main"])[0])
    files = [p["file"] for p in doc["places"]]
    if files != ["alpha.sc", "main.sc", "ZETA.SC"]:
        failures.append("JSON places in the order %s" % files)
    return failures


def check_logs(kobril, work):
    """--log writes the log where it says, whole, and leaves Kobril.err alone; --no-log none."""
    failures = []
    app = os.path.join(work, "logs", "app")
    make_application(app)
    logs = os.path.join(work, "logs", "elsewhere")
    os.makedirs(logs, exist_ok=True)
    out, err, status = run(kobril, app, ["main", "extra.lst"])
    with open(os.path.join(app, "Kobril.err"), "rb") as f:
        default_log = f.read()
    os.remove(os.path.join(app, "Kobril.err"))
    # Relative to where kobril starts, also with -C.
    for args, cwd in ((["--log=../elsewhere/run.log", "main", "extra.lst"], app),
                      (["-C", "app", "--log", "elsewhere/run.log", "main", "extra.lst"],
                       os.path.dirname(app))):
        got = run(kobril, cwd, args)
        if got != (out, err, status):
            failures.append("%s: the run differs from one with the default log" % args)
        with open(os.path.join(logs, "run.log"), "rb") as f:
            if f.read() != default_log:
                failures.append("%s: the log differs from Kobril.err" % args)
        if os.path.exists(os.path.join(app, "Kobril.err")):
            failures.append("%s: Kobril.err written too" % args)
        if [n for n in os.listdir(logs) if n.startswith(".kobril-")]:
            failures.append("%s: a temporary file left beside the log" % args)
    # A log that cannot be made stops the run before anything is read, and keeps what it held.
    got = run(kobril, app, ["--log=../nowhere/run.log", "main"])
    if got != ("", "kobril: cannot write ../nowhere/run.log: No such file or directory\n", 1):
        failures.append("unwritable log: %r" % (got,))
    # A log that fails while written: said, the view still whole, status 1.
    if os.path.exists("/dev/full"):
        got = run(kobril, app, ["--log=/dev/full", "main", "extra.lst"])
        if got[0] != out or got[2] != 1 or \
                not got[1].endswith("kobril: cannot write /dev/full: No space left on device\n"):
            failures.append("log on a full device: %r" % (got,))
    # A log named as one of the inputs is not written over it.
    for name in ("main.sc", "extra.lst"):
        got = run(kobril, app, ["--log=" + name, "main", "extra.lst"])
        with open(os.path.join(app, name)) as f:
            kept = f.read() == FILES[name]
        if got[2] != 1 or not kept or \
                not got[1].endswith("kobril: cannot write %s: it is one of the inputs\n" % name):
            failures.append("--log=%s: %r, the input %s" % (name, got[1:], "kept" if kept
                                                             else "replaced"))
    # The last of --log and --no-log counts.
    got = run(kobril, app, ["--log=../elsewhere/other.log", "--no-log", "main"])
    if got[2] != 0 or os.path.exists(os.path.join(logs, "other.log")) or \
            os.path.exists(os.path.join(app, "Kobril.err")):
        failures.append("--no-log after --log wrote a log")
    return failures


def main():
    kobril, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = check_cases(kobril, work) + check_logs(kobril, work)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("names: %d cases and the logs" % len(CASES))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
