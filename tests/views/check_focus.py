#!/usr/bin/env python3
"""Checks that --focus narrows the JSON view and the page as it narrows the graph.

    check_focus.py KOBRIL EXAMPLE_DIR WORK_ROOT

For each application (the example, and one generated with problems, an additional scripts
file, shared procedures and unresolved names) kobril writes the whole JSON view once; the graph
of calls is worked out from it, and for each focus case what lies within the depth, in the
direction asked. The focused JSON, read by python's json module, must be the whole one with
only those entries, and of their lists only the names kept; no unused script, and only the
problems of kept scripts and procedures. The focused page must show the same entries, section
by section, and every link on it must lead to an element of the page.
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys

# The shared rule of reach, beside this file; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
from reach import within  # noqa: E402

PSEUDO = ("*user*", "*command line*")

CASES = {
    "example": [
        ("orders", 1, "both"),
        ("total", 9, "callers"),
        ("main", 1, "callees"),
        ("archive", 0, "both"),
    ],
    "generated": [
        ("c", 1, "both"),
        ("c", 2, "callers"),
        ("shared", 1, "callers"),
        ("shared()", 2, "both"),
        ("main", 1, "callees"),
        ("go", 2, "callees"),
        ("lost", 3, "callers"),
        ("b", 0, "both"),
        ("gone", 9, "callers"),
        ("extra", 1, "both"),
    ],
}

GENERATED = {
    "main.sc": b'PLAY "a"\r\nPLAY "b"\r\nPROC Go()\r\n  PLAY "c"\r\n  PLAY choice\r\n'
               b'ENDPROC\r\nGo()\r\n',
    "a.sc": b'PLAY "c"\r\nShared()\r\n',
    "b.sc": b'PROC Shared()\r\nENDPROC\r\nPLAY "d"\r\nLost()\r\n',
    "c.sc": b'Shared()\r\nPLAY "gone"\r\nREADLIB name\r\n',
    "d.sc": b'READLIB "b"\r\nPLAY "a"\r\n',
    "extra.sc": b'PLAY "d"\r\n',
    "unused.sc": b"",
    "list": b"extra\r\n",
}


class Failure(Exception):
    pass


def run(kobril, folder, args):
    done = subprocess.run([kobril, "--quiet"] + args, cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise Failure("kobril %s: status %d: %s" % (" ".join(args), done.returncode,
                                                    done.stderr.decode(errors="replace")))
    return done.stdout


def sections(doc):
    """(section, entry) for every entry, in document order."""
    for name in ("scripts", "procedures"):
        for e in doc[name]:
            yield name, e
    for name in ("scripts", "procedures"):
        for e in doc["unresolved"][name]:
            yield "unresolved " + name, e


def call_graph(doc):
    """Vertices by (section, folded name), the edges of the report's lists, and the vertex of
    a listed name."""
    vertices = {(s, e["name"].lower()): e for s, e in sections(doc)}

    def listed(name, caller):
        low = name.lower()
        if caller and low in PSEUDO:
            return ("pseudo", low)
        if "(" in low and ("procedures", low) in vertices:
            return ("procedures", low)
        if ("scripts", low) in vertices:
            return ("scripts", low)
        if caller and ("procedures", low) in vertices:
            return ("procedures", low)
        raise Failure("a listed name without an entry: %r" % name)

    edges = set()
    for (s, key), e in vertices.items():
        if s in ("scripts", "procedures"):
            for item in e["calls"]:
                edges.add(((s, key), listed(item["name"], False)))
        for item in e["called_by"]:
            caller = listed(item["name"], True)
            if s.startswith("unresolved") or caller[0] == "pseudo":
                edges.add((caller, (s, key)))
    return vertices, edges, listed


def reach(doc, focus, depth, direction):
    vertices, edges, _ = call_graph(doc)
    start = [v for v in vertices if v[1] == focus.lower()]
    if not start:
        start = [v for v in vertices if v[1] == focus.lower() + "()"]
    if not start:
        raise Failure("the focus %r names no entry" % focus)
    return within(start, edges, depth, direction)


def narrowed(doc, kept):
    """The whole document with only what the focus keeps: the entries kept and, of their lists,
    the names that stand for what is kept."""
    out = json.loads(json.dumps(doc))
    _, _, listed = call_graph(doc)

    def narrow(entries, section):
        result = []
        for e in entries:
            if (section, e["name"].lower()) not in kept:
                continue
            e["called_by"] = [i for i in e["called_by"] if listed(i["name"], True) in kept]
            if "calls" in e:
                e["calls"] = [i for i in e["calls"] if listed(i["name"], False) in kept]
            result.append(e)
        return result

    out["scripts"] = narrow(out["scripts"], "scripts")
    out["procedures"] = narrow(out["procedures"], "procedures")
    for name in ("scripts", "procedures"):
        out["unresolved"][name] = narrow(out["unresolved"][name], "unresolved " + name)
    out["unused_scripts"] = []
    kept_names = {v[1] for v in kept if v[0] in ("scripts", "procedures")}
    out["problems"] = [p for p in out["problems"]
                       if p["script"].lower() in kept_names
                       or (p["procedure"] or "").lower() in kept_names]
    return out


class Page(html.parser.HTMLParser):
    """The entries of each section (each div of a group, class g, named by its heading) and
    every id and in-page link."""

    def __init__(self):
        super().__init__()
        self.section = None
        self.entries = {}
        self.ids = set()
        self.links = []
        self.heading = None
        self.items = {}  # li elements by section
        self.divs = []  # the classes of the divs open around the parser

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "section":
            self.section = a.get("id")
        if tag == "li":
            self.items[self.section] = self.items.get(self.section, 0) + 1
        if tag == "div":
            if self.divs and "g" in self.divs[-1]:
                self.entries.setdefault(self.section, []).append("")
                self.heading = None
            self.divs.append((a.get("class") or "").split())
        if tag == "h3" and self.section in self.entries:
            self.heading = self.section
        if tag == "a" and (a.get("href") or "").startswith("#"):
            self.links.append(a["href"][1:])

    def handle_endtag(self, tag):
        if tag == "h3":
            self.heading = None
        if tag == "div" and self.divs:
            self.divs.pop()

    def handle_data(self, data):
        if self.heading is not None:
            self.entries[self.heading][-1] += data


def check_page(page_bytes, want):
    page = Page()
    page.feed(page_bytes.decode("utf-8"))
    shown = {s: names for s, names in page.entries.items()}
    expected = {
        "scripts": [e["name"] for e in want["scripts"]],
        "procedures": [e["name"] for e in want["procedures"]],
        "unresolved": [e["name"] for e in want["unresolved"]["scripts"]]
        + [e["name"] for e in want["unresolved"]["procedures"]],
    }
    for section, names in expected.items():
        if shown.get(section, []) != names:
            raise Failure("the page's %s are %r, the JSON's %r"
                          % (section, shown.get(section, []), names))
    for section, count in (("problems", len(want["problems"])), ("unused", 0)):
        if page.items.get(section, 0) != count:
            raise Failure("the page lists %d %s, not %d"
                          % (page.items.get(section, 0), section, count))
    broken = [l for l in page.links if l not in page.ids]
    if broken:
        raise Failure("links to nothing on the page: %r" % broken)


def make_generated(work):
    folder = os.path.join(work, "generated")
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, data in GENERATED.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder, ["main", "list"]


def main():
    kobril, example, work = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(work, exist_ok=True)
    folder = os.path.join(work, "example")
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    shutil.copytree(example, folder)
    apps = {"example": (folder, ["main"]), "generated": make_generated(work)}
    failures = 0
    for app, (folder, args) in apps.items():
        whole = json.loads(run(kobril, folder, ["--format=json"] + args))
        for focus, depth, direction in CASES[app]:
            label = "%s --focus=%s --depth=%d --direction=%s" % (app, focus, depth, direction)
            options = ["--focus=" + focus, "--depth=%d" % depth, "--direction=" + direction]
            try:
                kept = reach(whole, focus, depth, direction)
                want = narrowed(whole, kept)
                got = json.loads(run(kobril, folder, ["--format=json"] + options + args))
                if got != want:
                    raise Failure("the JSON is not the whole one narrowed:\n got  %s\n want %s"
                                  % (json.dumps(got), json.dumps(want)))
                check_page(run(kobril, folder, ["--format=html"] + options + args), want)
                print("ok   %s: %d entries" % (label, len([v for v in kept if v[0] != "pseudo"])))
            except Failure as e:
                failures += 1
                print("FAIL %s: %s" % (label, e))
    if failures:
        print("%d focus cases failed" % failures)
        sys.exit(1)


main()
