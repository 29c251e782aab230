#!/usr/bin/env python3
"""kobril diff on pairs of small applications, one kind of change a pair, each with its whole
standard output and status; on random applications against themselves with one change applied,
which must be exactly what is reported; and vim walking a diff's lines as a quickfix list.

    diff_cases.py KOBRIL VIM WORK_ROOT [SEED]
"""
import json
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_queries import Failure, generate, vim_landings  # noqa: E402

BASE = {
    "main.sc": 'PLAY "menu"\nStartup()\nPROC Startup()\n  READLIB "tools"\nENDPROC\n',
    "menu.sc": "Total(1)\nPROC Local()\nENDPROC\n",
    "tools.sc": "PROC Total(n)\nENDPROC\nPROC Spare()\nENDPROC\n",
    "oldmenu.sc": 'PLAY "main"\n',
    "extra.lst": "",
}


def changed(**files):
    """BASE with files replaced; a None text removes the file."""
    out = dict(BASE)
    for name, text in files.items():
        name = name.replace("_sc", ".sc")
        if text is None:
            out.pop(name, None)
        else:
            out[name] = text
    return out


# (what, new version's files, arguments after the folders, standard output, status). The old
# version is BASE; a case without files of its own is the reverse of the case it names first in
# REVERSED: that case's new version to BASE.
CASES = [
    ("nothing", changed(), [], "", 0),
    # A statement that moves to another line, or whose line changes around it, is no change.
    ("lines moved", changed(main_sc='; new first line\nPLAY "menu"\n\nx = Startup()\n'
                            'PROC Startup()\n  READLIB "tools"\nENDPROC\n'), [], "", 0),
    ("script added", changed(main_sc=BASE["main.sc"] + 'PLAY "extra"\n', extra_sc="y = 1\n"),
     [],
     "new/extra.sc:1:1: script added: extra: y = 1\n"
     "new/main.sc:6:7: call added: main -> extra (play): PLAY \"extra\"\n", 1),
    ("script removed", changed(main_sc="Startup()\nPROC Startup()\n  READLIB \"tools\"\n"
                               "ENDPROC\n"), [],
     # What only menu reached goes dead with it.
     "new/menu.sc:1:1: unused script file added: menu\n"
     "new/tools.sc:1:6: became dead: Total(): PROC Total(n)\n"
     "old/main.sc:1:7: call removed: main -> menu (play): PLAY \"menu\"\n"
     "old/menu.sc:1:1: script removed: menu: Total(1)\n"
     "old/menu.sc:1:1: call removed: menu -> Total(): Total(1)\n"
     "old/menu.sc:2:6: procedure removed: Local() in menu (dead): PROC Local()\n", 1),
    ("unused added and removed", changed(oldmenu_sc=None, newmenu_sc="y = 1\n"), [],
     "new/newmenu.sc:1:1: unused script file added: newmenu\n"
     "old/oldmenu.sc:1:1: unused script file removed: oldmenu\n", 1),
    ("procedure added", changed(tools_sc=BASE["tools.sc"] + "PROC Fresh()\nENDPROC\n"), [],
     "new/tools.sc:5:6: procedure added: Fresh() in tools (dead): PROC Fresh()\n", 1),
    ("procedure removed", changed(tools_sc="PROC Total(n)\nENDPROC\n"), [],
     "old/tools.sc:3:6: procedure removed: Spare() in tools (dead): PROC Spare()\n", 1),
    ("procedure moved", changed(tools_sc="PROC Total(n)\nENDPROC\n",
                                menu_sc=BASE["menu.sc"] + "PROC Spare()\nENDPROC\n"), [],
     "new/menu.sc:4:6: procedure moved: Spare() from tools to menu: PROC Spare()\n", 1),
    # A rename: the old name goes with its calls, the new one comes with them.
    ("procedure renamed", changed(tools_sc="PROC Sum(n)\nENDPROC\nPROC Spare()\nENDPROC\n",
                                  menu_sc="Sum(1)\nPROC Local()\nENDPROC\n"), [],
     "new/menu.sc:1:1: call added: menu -> Sum(): Sum(1)\n"
     "new/tools.sc:1:6: procedure added: Sum() in tools: PROC Sum(n)\n"
     "old/menu.sc:1:1: call removed: menu -> Total(): Total(1)\n"
     "old/tools.sc:1:6: procedure removed: Total() in tools: PROC Total(n)\n", 1),
    ("call added", changed(menu_sc="Total(1)\nTotal(2)\nPROC Local()\nENDPROC\n"), [],
     "new/menu.sc:2:1: call added: menu -> Total(): Total(2)\n", 1),
    ("call removed", None, [], "old/menu.sc:2:1: call removed: menu -> Total(): Total(2)\n", 1),
    ("became unresolved", changed(tools_sc="PROC Spare()\nENDPROC\n"), [],
     "new/menu.sc:1:1: became unresolved: Total(): Total(1)\n"
     "old/tools.sc:1:6: procedure removed: Total() in tools: PROC Total(n)\n", 1),
    ("became resolved", changed(menu_sc="Total(1)\nGone(2)\nPROC Local()\nENDPROC\n",
                                tools_sc=BASE["tools.sc"] + "PROC Gone()\nENDPROC\n"), [],
     "new/menu.sc:2:1: call added: menu -> Gone(): Gone(2)\n"
     "new/tools.sc:5:6: procedure added: Gone() in tools: PROC Gone()\n", 1),
    ("unresolved added and removed", changed(menu_sc="Total(1)\nNowhere(2)\nPROC Local()\n"
                                             "ENDPROC\n"), [],
     "new/menu.sc:2:1: call added: menu -> Nowhere(): Nowhere(2)\n"
     "new/menu.sc:2:1: unresolved added: Nowhere(): Nowhere(2)\n", 1),
    ("became live", changed(menu_sc="Total(1)\nSpare()\nPROC Local()\nENDPROC\n"), [],
     "new/menu.sc:2:1: call added: menu -> Spare(): Spare()\n"
     "new/tools.sc:3:6: became live: Spare(): PROC Spare()\n", 1),
    ("became dead", changed(main_sc='PLAY "menu"\nPROC Startup()\n  READLIB "tools"\n'
                            'ENDPROC\n'), [],
     "new/main.sc:2:6: became dead: Startup(): PROC Startup()\n"
     "new/tools.sc:1:1: became dead: tools: PROC Total(n)\n"
     "old/main.sc:2:1: call removed: main -> Startup(): Startup()\n", 1),
    ("problem added", changed(menu_sc=BASE["menu.sc"] + "PLAY choice\n"), [],
     "new/menu.sc:4:1: problem added: play expression in menu: PLAY choice\n", 1),
    ("problem removed", None, [],
     "old/menu.sc:4:1: problem removed: play expression in menu: PLAY choice\n", 1),
    # The same arguments for both: an additional scripts file brings the unused file in.
    ("additional scripts file", changed(**{"extra.lst": "oldmenu\n"}), ["main", "extra.lst"],
     "new/extra.lst:1:1: call added: *Command line* -> oldmenu (additional): oldmenu\n"
     "new/oldmenu.sc:1:1: script added: oldmenu: PLAY \"main\"\n"
     "new/oldmenu.sc:1:7: call added: oldmenu -> main (play): PLAY \"main\"\n"
     "old/oldmenu.sc:1:1: unused script file removed: oldmenu\n", 1),
    ("full names", changed(tools_sc="PROC CLOSED Total(n)\nENDPROC\nPROC Spare()\nENDPROC\n"),
     ["--full-names"], "", 0),
    ("report names", changed(tools_sc="PROC CLOSED Total(n)\nENDPROC\nPROC Spare()\nENDPROC\n"),
     [],
     # The report's naming: PROC CLOSED Total defines Closed() and calls Total().
     "new/menu.sc:1:1: became unresolved: Total(): Total(1)\n"
     "new/tools.sc:1:6: procedure added: Closed() in tools (dead): PROC CLOSED Total(n)\n"
     "new/tools.sc:1:13: call added: Closed() -> Total(): PROC CLOSED Total(n)\n"
     "old/tools.sc:1:6: procedure removed: Total() in tools: PROC Total(n)\n", 1),
]

REVERSED = {"call removed": "call added", "problem removed": "problem added"}

TROUBLE = [
    # (arguments, standard error's first line, status)
    (["diff", "old"], "kobril: diff needs two folders", 2),
    (["diff", "old", "missing"], "kobril: cannot run in missing", 2),
    (["diff", "old", "new", "nosuch"], "Unable to open nosuch.sc", 2),
    (["diff", "--callers=x", "old", "new"], "kobril: diff takes no --callers", 2),
]


def write_version(folder, files):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


def run(kobril, cwd, args):
    done = subprocess.run([kobril] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.stdout.decode("utf-8"), done.stderr.decode("utf-8"), done.returncode


def check_pairs(kobril, work):
    for what, files, args, want, status in CASES:
        old, new = BASE, files
        if files is None:
            old, new = next(c for c in CASES if c[0] == REVERSED[what])[1], BASE
        case = os.path.join(work, "pair-" + what.replace(" ", "-"))
        write_version(os.path.join(case, "old"), old)
        write_version(os.path.join(case, "new"), new)
        options = [a for a in args if a.startswith("--")]
        rest = [a for a in args if not a.startswith("--")]
        out, err, code = run(kobril, case, ["diff"] + options + ["old", "new"] + rest)
        if (out, code) != (want, status) or err:
            raise Failure("%s: got status %d\n%s%s\nwanted status %d\n%s" %
                          (what, code, out, err, status, want))
        doc = json.loads(run(kobril, case, ["diff", "--format=json"] + options +
                             ["old", "new"] + rest)[0])
        lines = ["%s:%d:%d" % (c["file"], c["line"], c["column"]) for c in doc["changes"]]
        if lines != [l.split(": ")[0] for l in want.splitlines()]:
            raise Failure("%s: the JSON changes are not the text's: %s" % (what, lines))
        if any(os.path.exists(os.path.join(case, d, "Kobril.err")) for d in ("old", "new")):
            raise Failure("%s: diff wrote a log" % what)
    case = os.path.join(work, "pair-nothing")
    for args, first, status in TROUBLE:
        out, err, code = run(kobril, case, args)
        if code != status or not err.startswith(first) or out:
            raise Failure("%s: status %d, %r, %r" % (args, code, out, err))


def check_walk(kobril, vim, work):
    """vim lands on every line of a diff that names a file, and shows the line it quotes."""
    case = os.path.join(work, "pair-script-removed")
    out = subprocess.run([kobril, "diff", "old", "new"], cwd=case, stdout=subprocess.PIPE,
                         stdin=subprocess.DEVNULL).stdout
    doc = json.loads(subprocess.run([kobril, "diff", "--format=json", "old", "new"], cwd=case,
                                    stdout=subprocess.PIPE).stdout)
    landed = vim_landings(vim, case, out)
    changes = doc["changes"]
    if len(landed) != len(changes) or not changes:
        raise Failure("vim landed %d times on %d changes" % (len(landed), len(changes)))
    for (name, number, column, text), c in zip(landed, changes):
        if (name, number, column) != (c["file"], c["line"], c["column"]):
            raise Failure("vim landed on %s:%d:%d, not %s:%d:%d" %
                          (name, number, column, c["file"], c["line"], c["column"]))
        if c["text"] and text.decode("cp437").strip() != c["text"]:
            raise Failure("vim shows %r at %s:%d, the diff %r" % (text, name, number, c["text"]))


def check_random(kobril, work, seed, count):
    """A random application against itself with one change applied: exactly that change."""
    rng = random.Random(seed)
    for n in range(count):
        old = os.path.join(work, "random-%d" % n, "old")
        new = os.path.join(work, "random-%d" % n, "new")
        for folder in (old, new):
            if os.path.exists(folder):
                shutil.rmtree(folder)
        os.makedirs(old)
        generate(random.Random(rng.random()), old)
        shutil.copytree(old, new)
        with open(os.path.join(new, "main.sc")) as f:
            main = f.read()
        line = main.count("\n") + 1
        roll = rng.randrange(3)
        if roll == 0:
            added, want = "PLAY choice_new\n", [
                "new/main.sc:%d:1: problem added: play expression in main: PLAY choice_new" % line]
        elif roll == 1:
            added, want = "x = Fresh%d(1)\n" % n, [
                "new/main.sc:%d:5: call added: main -> Fresh%d(): x = Fresh%d(1)" % (line, n, n),
                "new/main.sc:%d:5: unresolved added: Fresh%d(): x = Fresh%d(1)" % (line, n, n)]
        else:
            # Every line moves down one: nothing changes.
            added, want = None, []
        with open(os.path.join(new, "main.sc"), "w") as f:
            f.write(main + added if added else "; moved\n" + main)
        out, err, code = run(kobril, os.path.dirname(old), ["diff", "old", "new", "main",
                                                            "extra.lst"])
        if out.splitlines() != want or code != (1 if want else 0):
            raise Failure("random %d (seed %d): status %d\n%s%s\nwanted\n%s" %
                          (n, seed, code, out, err, "\n".join(want)))


def main():
    kobril, vim, work = sys.argv[1], sys.argv[2], sys.argv[3]
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 2027
    os.makedirs(work, exist_ok=True)
    try:
        check_pairs(kobril, work)
        check_walk(kobril, vim, work)
        check_random(kobril, work, seed, 30)
    except Failure as e:
        print("FAIL:", e)
        return 1
    print("diff: %d pairs, the walk and 30 random applications" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
