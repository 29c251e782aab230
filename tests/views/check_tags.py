#!/usr/bin/env python3
"""Checks the tags view with the readers that use it: readtags and vim.

    check_tags.py KOBRIL READTAGS VIM WORK_ROOT

A generated application with procedures named to test the sort (names that differ only in
case, "_" against letters) is tagged with kobril --format=tags; readtags must find every
definition at its line in any case, and vim must jump to it. A second application holds names
and files that a tag line cannot hold: the file must stay valid, count what it left out, and
readtags must read every tag that remains.
"""
import os
import shutil
import subprocess
import sys

PSEUDO_TAGS = [b"!_TAG_FILE_FORMAT\t2\t//",
               b"!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/",
               b"!_TAG_PROGRAM_NAME\tkobril\t//"]


class Failure(Exception):
    pass


def fresh(work_root, name):
    work = os.path.join(work_root, name)
    if os.path.lexists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    return work.encode()


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tags(kobril, work):
    done = subprocess.run([kobril, "--format=tags", "main"], cwd=work, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise Failure("kobril --format=tags: status %d: %r" % (done.returncode, done.stderr))
    write(work, b"tags", done.stdout)
    return done.stdout


def fold(name):
    return name.upper()  # ASCII letters only, bytes compared unsigned: as readtags does


def check_layout(tags):
    """Pseudo-tags first, then well-formed tag lines sorted on the folded name."""
    lines = tags.split(b"\n")
    if lines[-1] != b"":
        raise Failure("tags file does not end in a line feed")
    lines.pop()
    if lines[:3] != PSEUDO_TAGS or not lines[3].startswith(b"!_TAG_PROGRAM_VERSION\t"):
        raise Failure("pseudo-tags: %r" % lines[:5])
    omitted = lines[4].split(b"\t")
    if omitted[0] != b"!_TAG_KOBRIL_OMITTED" or not omitted[1].isdigit():
        raise Failure("no count of tags left out: %r" % lines[4])
    tags_lines = lines[5:]
    for line in tags_lines:
        fields = line.split(b"\t")
        if (len(fields) != 4 or not fields[2].endswith(b';"') or not fields[2][:-2].isdigit()
                or fields[3] not in (b"p", b"s") or line.startswith(b"!")
                or b"\r" in line or b"\\" + b"r" in fields[0]):
            raise Failure("malformed tag line %r" % line)
    names = [fold(line.split(b"\t")[0]) for line in tags_lines]
    if names != sorted(names):
        raise Failure("tags not sorted on their folded names")
    return int(omitted[1]), tags_lines


def readtags(reader, work, name, *options):
    done = subprocess.run([reader, "-t", "tags"] + list(options) + ["-", name], cwd=work,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise Failure("readtags %r: status %d: %r" % (name, done.returncode, done.stderr))
    return done.stdout.split(b"\n")


def check_readtags(reader, work, definitions):
    """Every definition found by a binary search, in the name's case and in any other."""
    for name, file, line in definitions:
        want = b"%s\t%s\t%d" % (name, file, line)
        for query, options in ((name, ()), (name.lower(), ("-i",)), (name.upper(), ("-i",))):
            if want not in readtags(reader, work, query, *options):
                raise Failure("readtags %s %r does not find %r" % (" ".join(options), query,
                                                                   want))


def check_vim(vim, work, jumps):
    """vim, told to ignore case, jumps to each name's first tag: file and line."""
    script = [b"set nocompatible hidden ignorecase tags=./tags", b"let out = []"]
    for query, _, _ in jumps:
        script.append(b"try | exe 'tag %s' | call add(out, expand('%%') . ':' . line('.'))"
                      b" | catch | call add(out, 'failed: ' . v:exception) | endtry" % query)
    script += [b"call writefile(out, 'vim-out.txt')", b"qa!"]
    write(work, b"jump.vim", b"\n".join(script) + b"\n")
    subprocess.run([vim, "-es", "-N", "-u", "NONE", "-i", "NONE", "-S", "jump.vim"], cwd=work,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(work, b"vim-out.txt"), "rb") as f:
        got = f.read().split(b"\n")[:-1]
    want = [b"%s:%d" % (file, line) for _, file, line in jumps]
    for (query, _, _), g, w in zip(jumps, got, want):
        if g != w:
            raise Failure("vim :tag %r went to %r, not %r" % (query, g, w))
    if len(got) != len(want):
        raise Failure("vim jumped %d times of %d" % (len(got), len(want)))


def procedures_case(kobril, reader, vim, work_root):
    work = fresh(work_root, "tags-procedures")
    # Names as the report capitalizes them; "_" sorts after the letters once folded to upper.
    names = [b"Init", b"Ab", b"A_b", b"A_", b"Aa", b"Az", b"Zeta", b"Menu", b"A1", b"A9z"]
    names += [b"Proc%d" % i for i in range(40)] + [b"Proc_%d" % i for i in range(20)]
    files = [b"main.sc", b"MENU.SC", b"lib.sc"]
    texts = {f: [] for f in files}
    texts[b"main.sc"] += [b'PLAY "menu"', b'READLIB "lib"']
    definitions = []
    for i, name in enumerate(names):
        file = files[i % 3]
        texts[file].append(b"PROC %s()" % name)
        definitions.append((name, file, len(texts[file])))
        texts[file].append(b"ENDPROC")
    # A redefinition gets its own tag, after the first.
    texts[b"lib.sc"].append(b"PROC Init()")
    redefinition = (b"Init", b"lib.sc", len(texts[b"lib.sc"]))
    texts[b"lib.sc"].append(b"ENDPROC")
    for file, lines in texts.items():
        write(work, file, b"\r\n".join(lines) + b"\r\n")
    tags = make_tags(kobril, work)
    omitted, lines = check_layout(tags)
    if omitted != 0:
        raise Failure("%d tags left out of a plain application" % omitted)
    scripts = [(b"main", b"main.sc", 1), (b"menu", b"MENU.SC", 1), (b"lib", b"lib.sc", 1)]
    every = definitions + [redefinition] + scripts
    if len(lines) != len(every):
        raise Failure("%d tags for %d definitions and scripts" % (len(lines), len(every)))
    check_readtags(reader, work, every)
    # Menu() and the script menu share a name: vim's pick among them is its own.
    check_vim(vim, work, [(n.lower(), f, l) for n, f, l in definitions if n != b"Menu"])


def hostile_case(kobril, reader, vim, work_root):
    work = fresh(work_root, "tags-hostile")
    # (literal played, its file, the procedure it defines, is the script tag kept,
    #  is the procedure tag kept)
    scripts = [
        (b"tab\tname", b"tab\tname.sc", b"Intab", False, False),
        (b"cr\rx", b"cr\rx.sc", b"Incr", False, False),
        (b"sub\\\\report", b"sub/report.sc", b"Inreport", False, True),  # read as sub\report
        (b"pay$", b"pay$.sc", b"Inpay", False, False),
        (b"run`id`", b"run`id`.sc", b"Inrun", False, False),
        (b"!bang", b"!bang.sc", b"Inbang", False, True),
        (b"\x8e\x99menu", b"\x8e\x99menu.sc", b"Inhigh", True, True),
    ]
    main = [b'PLAY "%s"' % literal for literal, _, _, _, _ in scripts]
    main += [b"PROC Init()", b"ENDPROC"]
    write(work, b"main.sc", b"\n".join(main) + b"\n")
    for _, file, proc, _, _ in scripts:
        write(work, file, b"\nPROC %s()\nENDPROC\n" % proc)
    tags = make_tags(kobril, work)
    omitted, lines = check_layout(tags)
    want_omitted = sum((not s) + (not p) for _, _, _, s, p in scripts)
    if omitted != want_omitted:
        raise Failure("%d tags counted as left out, not %d" % (omitted, want_omitted))
    kept = [(b"Init", b"main.sc", len(main) - 1), (b"main", b"main.sc", 1)]
    kept += [(proc, file, 2) for _, file, proc, _, p in scripts if p]
    kept += [(b"\x8e\x99menu", b"\x8e\x99menu.sc", 1)]
    if len(lines) != len(kept):
        raise Failure("%d tags, not %d: %r" % (len(lines), len(kept), lines))
    listed = subprocess.run([reader, "-t", "tags", "-l"], cwd=work, stdout=subprocess.PIPE,
                            check=True).stdout.split(b"\n")[:-1]
    if sorted(listed) != sorted(b"%s\t%s\t%d" % k for k in kept):
        raise Failure("readtags lists %r" % listed)
    check_readtags(reader, work, kept)
    check_vim(vim, work, [(b"init", b"main.sc", len(main) - 1), (b"inbang", b"!bang.sc", 2)])


def main():
    kobril, reader, vim, work_root = [os.path.abspath(a) for a in sys.argv[1:5]]
    os.makedirs(work_root, exist_ok=True)
    failed = 0
    for case in (procedures_case, hostile_case):
        try:
            case(kobril, reader, vim, work_root)
            print("ok   %s" % case.__name__)
        except Exception as e:  # a reader that fails or hangs fails the case too
            print("FAIL %s: %s: %s" % (case.__name__, type(e).__name__, e))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
