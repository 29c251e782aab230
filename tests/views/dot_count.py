# The nodes and edges the call graph must have, worked out from the text report, against those
# that dot drew into an SVG file.
#
#   dot_count.py REPORT SVG [--focus=NAME] [--depth=N] [--direction=callers|callees|both]
#
# The report gives every entry and every list; the graph has a node per entry, unused script
# and pseudo-caller, and an edge per caller and callee of the lists. With a focus only what lies
# within depth edges of it is kept: followed backwards for callers, forwards for callees, and
# either way at every step for both.
import re
import sys

# The shared rule of reach, beside this file; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
from reach import within  # noqa: E402

LABELS = ("called by: ", "found in:  ", "calls:     ")
PSEUDO = ("*user*", "*command line*")


def split_list(text):
    """The names of a list; "*Command line*" is the one name that holds a space."""
    words = text.split(" ")
    names = []
    i = 0
    while i < len(words):
        if words[i] == "*Command" and i + 1 < len(words) and words[i + 1] == "line*":
            names.append("*Command line*")
            i += 2
            continue
        if words[i]:
            names.append(words[i])
        i += 1
    return [n for n in names if n != "*NONE*"]


def entry_head(line):
    """(name, label, rest) of a line that starts an entry."""
    if line[27:38] in LABELS and len(line[:27].rstrip(" ")) < 27:
        return line[:27].rstrip(" "), line[27:38], line[38:]
    for k in range(27, len(line)):
        if line[k] == " " and line[k + 1 : k + 12] in LABELS:
            return line[:k], line[k + 1 : k + 12], line[k + 12 :]
    raise SystemExit("cannot read entry line: %r" % line)


def read_report(path):
    text = open(path, "rb").read().decode("latin-1")
    sections = {}
    current = None
    entry = None
    label = None
    for line in text.split("\n"):
        line = line.replace("\f", "")
        if line in ("SCRIPTS", "PROCEDURES", "UNRESOLVED REFERENCES", "UNUSED SCRIPTS"):
            current = sections.setdefault(line, [])
            entry = None
            continue
        if current is None or line == "" or set(line) == {"-"}:
            continue
        if current is sections.get("UNUSED SCRIPTS"):
            if line not in ("*NONE*", "cannot get current directory"):
                current.append({"name": line})
            continue
        if line == "*NONE*":
            continue
        if line.startswith(" " * 38) and entry is not None and label is not None:
            entry[label] += split_list(line[38:])
            continue
        if line.startswith(" " * 27):
            label = line[27:38]
            entry[label] = split_list(line[38:]) if label != "found in:  " else line[38:]
            continue
        name, label, rest = entry_head(line)
        entry = {"name": name, label: split_list(rest)}
        current.append(entry)
    return sections


def expected_graph(sections):
    scripts = {e["name"].lower(): e for e in sections.get("SCRIPTS", [])}
    procs = {e["name"].lower(): e for e in sections.get("PROCEDURES", [])}
    unresolved = sections.get("UNRESOLVED REFERENCES", [])
    unused = sections.get("UNUSED SCRIPTS", [])

    nodes = {}  # node key -> name
    for e in scripts.values():
        nodes[("s", e["name"].lower())] = e["name"]
    for e in procs.values():
        nodes[("p", e["name"].lower())] = e["name"]
    for i, e in enumerate(unresolved):
        nodes[("u", i)] = e["name"]
    for i, e in enumerate(unused):
        nodes[("n", i)] = e["name"]

    # A caller's name may be a pseudo-caller; a callee's is a script played by that name.
    def listed(name, caller=True):
        low = name.lower()
        if caller and low in PSEUDO:
            nodes[("c", low)] = name
            return ("c", low)
        if "(" in low and low in procs:
            return ("p", low)
        if low in scripts:
            return ("s", low)
        raise SystemExit("listed name without an entry: %r" % name)

    edges = set()
    for e in scripts.values():
        for caller in e.get("called by: ", []):
            if caller.lower() in PSEUDO:
                edges.add((listed(caller), ("s", e["name"].lower())))
        for callee in e.get("calls:     ", []):
            edges.add((("s", e["name"].lower()), listed(callee, False)))
    for e in procs.values():
        for callee in e.get("calls:     ", []):
            edges.add((("p", e["name"].lower()), listed(callee, False)))
    for i, e in enumerate(unresolved):
        for caller in e.get("called by: ", []):
            edges.add((listed(caller), ("u", i)))
    return nodes, edges


def focused(nodes, edges, focus, depth, direction):
    entries = [k for k in nodes if k[0] in "spu"]
    start = [k for k in entries if nodes[k].lower() == focus.lower()]
    if not start:
        start = [k for k in entries if nodes[k].lower() == focus.lower() + "()"]
    if not start:
        raise SystemExit("focus %r names no entry of the report" % focus)
    kept = {k: nodes[k] for k in within(start, edges, depth, direction)}
    return kept, {(a, b) for a, b in edges if a in kept and b in kept}


def main():
    report, svg = sys.argv[1], sys.argv[2]
    focus, depth, direction = None, 2, "both"
    for arg in sys.argv[3:]:
        if arg.startswith("--focus="):
            focus = arg[len("--focus=") :]
        elif arg.startswith("--depth="):
            depth = int(arg[len("--depth=") :])
        elif arg.startswith("--direction="):
            direction = arg[len("--direction=") :]
    nodes, edges = expected_graph(read_report(report))
    if focus is not None:
        nodes, edges = focused(nodes, edges, focus, depth, direction)
    drawn = open(svg, encoding="utf-8").read()
    drawn_nodes = len(re.findall(r'<g id="node\d+" class="node\b', drawn))
    drawn_edges = len(re.findall(r'<g id="edge\d+" class="edge\b', drawn))
    if (drawn_nodes, drawn_edges) != (len(nodes), len(edges)):
        print("the report gives %d nodes and %d edges, the SVG has %d and %d"
              % (len(nodes), len(edges), drawn_nodes, drawn_edges))
        for a, b in sorted(edges, key=str):
            print("  want %s -> %s" % (nodes.get(a, a), nodes.get(b, b)))
        sys.exit(1)
    print("%d nodes, %d edges" % (drawn_nodes, drawn_edges))


main()
