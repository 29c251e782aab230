#!/usr/bin/env python3
"""A table of queries on one application, each with its whole standard output, standard error
and exit status, and vim landing on the places of runs made with -C from the parent folder.

    query_cases.py KOBRIL VIM WORK_ROOT

The application has scripts in subfolders (reached as forms\\custform, old/custform and
reports\\print, two of them sharing the last part of their path), a problem statement, and an
unused file, oldmenu.sc. Every case is run from the parent folder of the application: with
-C app, or in app itself (cd). No query may leave a Kobril.err in either folder.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_queries import Failure, check_landings, parse_json  # noqa: E402

FILES = {
    "main.sc": 'READLIB "tools"\nPLAY "forms\\\\custform"\nPLAY "old/custform"\n'
               'PLAY "reports\\\\print"\nPROC Startup()\n  ShowTitle()\nENDPROC\nStartup()\n'
               "x = Total(1)\nPLAY choice\n",
    "tools.sc": "PROC Total(n)\nENDPROC\nPROC ShowTitle()\nENDPROC\n",
    "forms/CUSTFORM.SC": "ShowTitle()\nt = Total(2)\n",
    "old/custform.sc": "ShowTitle()\n",
    "reports/PRINT.SC": "PROC PrintAll()\n  ShowTitle()\nENDPROC\n",
    "oldmenu.sc": 'PLAY "main"\n  Helper()\n',
}

PROBLEM = "  line 10 problems with play expression.\n"

# (where, arguments, standard output, standard error, status); where is "app" (run in the
# application's folder) or "-C" (run from its parent with -C app).
CASES = [
    # A script by its file's name, with / or \, with or without .sc, in any case.
    ("app", ["--definition=forms/custform"], "forms/CUSTFORM.SC:1:1: ShowTitle()\n", "", 0),
    ("app", ["--definition=forms\\CUSTFORM.SC"], "forms/CUSTFORM.SC:1:1: ShowTitle()\n", "", 0),
    ("app", ["--definition=old\\custform"], "old/custform.sc:1:1: ShowTitle()\n", "", 0),
    ("app", ["--definition=MAIN.SC"], 'main.sc:1:1: READLIB "tools"\n', "", 0),
    # By the last part of its path when it is unique; else the candidates, and nothing.
    ("app", ["--definition=print"], "reports/PRINT.SC:1:1: PROC PrintAll()\n", "", 0),
    ("app", ["--callers=custform"], "",
     "kobril: 'custform' names more than one script: forms\\custform, old/custform; "
     "give its path\n", 1),
    # A procedure with or without "()", its callers named.
    ("app", ["--callers=showtitle"],
     "forms/CUSTFORM.SC:1:1: forms\\custform: ShowTitle()\n"
     "main.sc:6:3: Startup(): ShowTitle()\n"
     "old/custform.sc:1:1: old/custform: ShowTitle()\n"
     "reports/PRINT.SC:2:3: Printall(): ShowTitle()\n", "", 0),
    ("app", ["--references=ShowTitle()", "--problems"],
     "forms/CUSTFORM.SC:1:1: ShowTitle()\n"
     "main.sc:6:3: ShowTitle()\n"
     "old/custform.sc:1:1: ShowTitle()\n"
     "reports/PRINT.SC:2:3: ShowTitle()\n", PROBLEM, 0),
    # The unused file: its line 1, what it names, and nothing that reaches it.
    ("app", ["--definition=oldmenu"], 'oldmenu.sc:1:1: PLAY "main"\n', "", 0),
    ("app", ["--callers=oldmenu"], "",
     "kobril: oldmenu.sc is an unused script file: nothing reaches it\n", 0),
    ("app", ["--references=OLDMENU.sc"], "",
     "kobril: oldmenu.sc is an unused script file: nothing reaches it\n", 0),
    ("app", ["--callees=oldmenu.sc"], 'oldmenu.sc:1:7: PLAY "main"\noldmenu.sc:2:3: Helper()\n',
     "", 0),
    # Dead code, then the unused files, then both counted.
    ("app", ["--dead"],
     "reports/PRINT.SC:1:6: Printall(): PROC PrintAll()\n"
     'oldmenu.sc:1:1: oldmenu (unused): PLAY "main"\n'
     "1 dead entry and 1 unused script file; 1 problem statement stands in live code and "
     "could reach some of the dead\n", "", 0),
    # Every later occurrence of a node is marked, leaves too.
    ("app", ["--tree"],
     "main  main.sc:1\n"
     "    tools  tools.sc:1\n"
     "    forms\\custform  forms/CUSTFORM.SC:1\n"
     "        Showtitle()  tools.sc:3\n"
     "        Total()  tools.sc:1\n"
     "    old/custform  old/custform.sc:1\n"
     "        Showtitle()  tools.sc:3 [see 4]\n"
     "    reports\\print  reports/PRINT.SC:1\n"
     "    Startup()  main.sc:5\n"
     "        Showtitle()  tools.sc:3 [see 4]\n"
     "    Total()  tools.sc:1 [see 5]\n", "", 0),
    ("app", ["--callers=nosuch"], "",
     "kobril: no entry named 'nosuch'; the closest: tools, Total(), main\n", 1),
    # A name that no view could show whole is shown as the views show it.
    ("app", ["--callers=a\nb\x7f"], "", "kobril: no entry named 'a\u240ab\u2421'; the closest: "
     "main, reports\\print, tools\n", 1),
    # What stops a query goes to standard error, and standard output stays empty.
    ("app", ["--callers=x", "nosuch"], "", "Unable to open nosuch.sc\n", 1),
    ("app", ["--tree", "--focus=total"], "",
     "kobril: --tree answers for its name alone: it takes no --focus\n"
     "Try 'kobril --help'.\n", 2),
    # From the parent folder, every path reads from there; a name may carry the folder.
    ("-C", ["--callers=Total"],
     "app/forms/CUSTFORM.SC:2:5: forms\\custform: t = Total(2)\n"
     "app/main.sc:9:5: main: x = Total(1)\n", "", 0),
    ("-C", ["--definition=app/forms/CUSTFORM.SC"], "app/forms/CUSTFORM.SC:1:1: ShowTitle()\n",
     "", 0),
    ("-C", ["--definition=app\\reports\\print.sc"], "app/reports/PRINT.SC:1:1: PROC PrintAll()\n",
     "", 0),
    ("-C", ["--callers=oldmenu"], "",
     "kobril: app/oldmenu.sc is an unused script file: nothing reaches it\n", 0),
    ("-C", ["--dead"],
     "app/reports/PRINT.SC:1:6: Printall(): PROC PrintAll()\n"
     'app/oldmenu.sc:1:1: oldmenu (unused): PLAY "main"\n'
     "1 dead entry and 1 unused script file; 1 problem statement stands in live code and "
     "could reach some of the dead\n", "", 0),
    ("-C", ["--tree=startup"],
     "Startup()  app/main.sc:5\n    Showtitle()  app/tools.sc:3\n", "", 0),
]

# Questions whose places vim must land on from the parent folder of a -C run.
LANDINGS = [["--references=showtitle"], ["--callers=Total"], ["--callees=main"], ["--dead"],
            ["--definition=oldmenu"], ["--callees=oldmenu"]]


def make_application(work):
    shutil.rmtree(work, ignore_errors=True)
    for name, text in FILES.items():
        path = os.path.join(work, "app", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def run_case(kobril, work, where, args):
    cwd = os.path.join(work, "app") if where == "app" else work
    prefix = [] if where == "app" else ["-C", "app"]
    last = [] if args and not args[-1].startswith("-") else ["main"]
    done = subprocess.run([kobril] + prefix + args + last, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for folder in (work, os.path.join(work, "app")):
        if os.path.exists(os.path.join(folder, "Kobril.err")):
            raise Failure("%s %r: a query wrote Kobril.err in %s" % (where, args, folder))
    return done


def check_cases(kobril, work):
    for where, args, out, err, status in CASES:
        done = run_case(kobril, work, where, args)
        got = (done.stdout.decode("utf-8"), done.stderr.decode("utf-8"), done.returncode)
        if got != (out, err, status):
            raise Failure("%s %r:\n got  %r\n want %r" % (where, args, got, (out, err, status)))
    print("ok   %d query cases: standard output, standard error and status" % len(CASES))


def check_landings_from_parent(kobril, vim, work):
    landed = 0
    for args in LANDINGS:
        text = run_case(kobril, work, "-C", args).stdout
        doc = parse_json(run_case(kobril, work, "-C", args + ["--format=json"]).stdout)
        places = doc["places"]
        if not places:
            raise Failure("-C %r: no place to land on" % args)
        if "--dead" in args:
            text = b"".join(line + b"\n" for line in text.split(b"\n")[:-2])
        check_landings(vim, work, text, places, "-C %r" % args)
        landed += len(places)
    print("ok   vim, started in the parent folder of -C runs, landed on %d places" % landed)


def main():
    kobril, vim, work = [os.path.abspath(a) for a in sys.argv[1:4]]
    make_application(work)
    try:
        check_cases(kobril, work)
        check_landings_from_parent(kobril, vim, work)
    except Failure as e:
        print("FAIL " + str(e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
