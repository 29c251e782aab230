#!/usr/bin/env bash
# Makes a case folder whose names Graphviz would reject or misread, checks its graph with
# dot_check.sh (dot takes it without a warning; the nodes and edges are the report's), then
# reads the labels dot drew: every name as written, cut ones with an ellipsis, all distinct.
#
#   dot_long_names.sh KOBRIL DOT WORK_ROOT
set -u
kobril=$1
dot=$2
work_root=$3
views=$(cd "$(dirname "$0")" && pwd)
case_dir=$work_root/long-names
rm -rf "$case_dir"
mkdir -p "$case_dir"
cd "$case_dir" || exit 1

# Longer than a DOT quoted string may be: 16,370 letters; 5,500 bytes that decode to three
# UTF-8 bytes each; two names alike in their first 16,500 bytes. And names that hold entities,
# found as script files.
long=$(printf 'x%.0s' $(seq 16370))
boxes=$(head -c 5500 /dev/zero | tr '\0' '\260')
alike=$(printf 'y%.0s' $(seq 16500))
{
    printf 'PLAY "%s"\r\n' "$long" "$boxes" "${alike}a" "${alike}b"
    printf 'PLAY "a&amp;b"\r\nPLAY "x&#60;y"\r\n'
} >main.sc
printf 'PLAY "main"\r\n' >'a&amp;b.sc'
printf '' >'x&#60;y.sc'
printf 'main\n' >args

bash "$views/dot_check.sh" "$kobril" "$dot" "$case_dir" "$work_root/run" || exit 1
bash "$views/dot_check.sh" "$kobril" "$dot" "$case_dir" "$work_root/run" '--focus=a&amp;b' \
    --depth=1 || exit 1
svg=$work_root/run/long-names.out/graph.svg
python3 - "$svg" <<'PY' || exit 1
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}"
root = ET.parse(sys.argv[1]).getroot()
labels, tips = [], []
for g in root.iter(SVG + "g"):
    if g.get("class", "").split()[0:1] == ["node"]:
        labels.append("".join(t.text or "" for t in g.iter(SVG + "text")))
        for a in g.iter(SVG + "a"):
            tips.append(a.get(XLINK + "title") or "")
failures = []
if len(set(labels)) != len(labels):
    failures.append("labels drawn alike: %d labels, %d distinct" % (len(labels), len(set(labels))))
for name in ("a&amp;b", "x&#60;y", "main"):
    if name not in labels:
        failures.append("no label reads %r" % name)
for head, count in (("x", 1), ("\u2591", 1), ("y", 2)):
    cut = [l for l in labels if l.startswith(head * 100)]
    if len(cut) != count:
        failures.append("%d labels start with %r, not %d" % (len(cut), head, count))
    for label in cut:
        rest = label.lstrip(head)
        if not rest.startswith("\u2026 [us") or not rest.endswith("]"):
            failures.append("a cut label ends in %r, not an ellipsis and its id" % rest[-20:])
        if len(label.encode()) > 16384:
            failures.append("a label of %d bytes" % len(label.encode()))
for tip in tips:
    if len(tip.encode()) > 16384:
        failures.append("a tooltip of %d bytes" % len(tip.encode()))
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("%d labels, all distinct; cut ones end in an ellipsis and their id" % len(labels))
PY
