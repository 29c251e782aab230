#!/usr/bin/env python3
"""Checks the tags view with the readers that use it: readtags and vim.

    check_tags.py KOBRIL READTAGS VIM WORK_ROOT

A generated application with procedures named to test the sort (names that differ only in
case, "_" against letters), long names and scripts in a folder is tagged with kobril
--format=tags; readtags must find every tag in any case by its binary search, vim must jump to
each definition, by :tag and by Ctrl-] on a call, and still land on it once lines are inserted
above. A second application holds names and files that a tag line cannot hold: the file must
stay valid, count what it left out, and readtags must read every tag that remains. A third
plays scripts whose files vim would expand (glob characters, "~", "%", "#", a space), each
beside a decoy that the expansion would open: each is left out and counted, or vim opens the
file named.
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


def unescape_value(value):
    """A field value as readers decode it: here only doubled backslashes are written."""
    return value.replace(b"\\\\", b"\\")


def parse_tag(line):
    """(name, file, line number, kind, {field: value}) of a tag line, or Failure."""
    name, file, rest = line.split(b"\t", 2)
    if rest.startswith(b"/^"):
        # The pattern ends at the first "/" that no backslash escapes.
        at, escaped = 2, False
        while at < len(rest) and (escaped or rest[at:at + 1] != b"/"):
            escaped = not escaped and rest[at:at + 1] == b"\\"
            at += 1
        address, rest = rest[:at + 1], rest[at + 1:]
    else:
        address, _, rest = rest.partition(b";")
        rest = b";" + rest
        if not address.isdigit():
            raise Failure("address %r in %r" % (address, line))
    if not rest.startswith(b';"\t'):
        raise Failure('no ;" after the address in %r' % line)
    fields = rest[3:].split(b"\t")
    kind, extra = fields[0], {}
    for field in fields[1:]:
        key, colon, value = field.partition(b":")
        if not colon:
            raise Failure("field %r in %r" % (field, line))
        extra[key] = unescape_value(value)
    if address.isdigit():
        number = int(address)
    elif b"line" in extra and extra[b"line"].isdigit():
        number = int(extra[b"line"])
    else:
        raise Failure("a pattern without a line field: %r" % line)
    if kind == b"s" and b"script" not in extra or kind == b"p" and b"procedure" not in extra:
        raise Failure("no report's name in %r" % line)
    if kind not in (b"p", b"s"):
        raise Failure("kind %r in %r" % (kind, line))
    return name, file, number, kind, extra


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
    parsed = []
    for line in tags_lines:
        if line.startswith(b"!") or b"\r" in line or b"\\" + b"r" in line.split(b"\t")[0]:
            raise Failure("malformed tag line %r" % line)
        parsed.append(parse_tag(line))
    names = [fold(tag[0]) for tag in parsed]
    if names != sorted(names):
        raise Failure("tags not sorted on their folded names")
    return int(omitted[1]), parsed


def readtags(reader, work, name, *options):
    done = subprocess.run([reader, "-t", "tags", "-e", "-n"] + list(options) + ["-", name],
                          cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise Failure("readtags %r: status %d: %r" % (name, done.returncode, done.stderr))
    found = []
    for line in done.stdout.split(b"\n")[:-1]:
        fields = line.split(b"\t")
        number = [f[5:] for f in fields if f.startswith(b"line:")]
        found.append((fields[0], fields[1], int(number[0]) if number else int(
            fields[2].rstrip(b';"'))))
    return found


def check_readtags(reader, work, wanted):
    """Every tag found by a binary search, in the name's case and in any other."""
    for name, file, line in wanted:
        for query, options in ((name, ()), (name.lower(), ("-i",)), (name.upper(), ("-i",))):
            if (name, file, line) not in readtags(reader, work, query, *options):
                raise Failure("readtags %s %r does not find %r" % (" ".join(options), query,
                                                                   (name, file, line)))


def run_vim(vim, work, commands, home=None):
    """Runs each command (bytes) in vim, which reports where it landed, as "file:line", or
    "failed: why"."""
    tags = os.path.join(work, b"tags")
    script = [b"set nocompatible hidden tags=" + tags.replace(b" ", b"\\ "), b"let out = []"]
    for command in commands:
        script.append(b"try | %s | call add(out, expand('%%:.') . ':' . line('.'))"
                      b" | catch | call add(out, 'failed: ' . v:exception) | endtry" % command)
    script += [b"call writefile(out, 'vim-out.txt')", b"qa!"]
    write(work, b"jump.vim", b"\n".join(script) + b"\n")
    env = dict(os.environ)
    if home is not None:
        env["HOME"] = home
    subprocess.run([vim, "-es", "-N", "-u", "NONE", "-i", "NONE", "-S", "jump.vim"], cwd=work,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, env=env)
    with open(os.path.join(work, b"vim-out.txt"), "rb") as f:
        got = f.read().split(b"\n")[:-1]
    if len(got) != len(commands):
        raise Failure("vim ran %d commands of %d" % (len(got), len(commands)))
    return got


def check_vim(vim, work, jumps, home=None):
    """vim, told to ignore case, jumps to each name's first tag: file and line."""
    commands = [b"set ignorecase | exe 'tag %s'" % query for query, _, _ in jumps]
    got = run_vim(vim, work, commands, home)
    for (query, file, line), g in zip(jumps, got):
        if g != b"%s:%d" % (file, line):
            raise Failure("vim :tag %r went to %r, not %s:%d" % (query, g, file, line))


def insert_above(work, file, count):
    """Lines inserted at the top of file: the tags go stale by count lines."""
    path = os.path.join(work, file)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(b"; inserted\r\n" * count + data)


def procedures_case(kobril, reader, vim, work_root):
    work = fresh(work_root, "tags-procedures")
    # Written as the scripts write them; "_" sorts after the letters once folded to upper.
    names = [b"Init", b"Ab", b"A_b", b"A_", b"aa", b"AZ", b"Zeta", b"Menu", b"A1", b"A9z",
             b"PrintAll", b"ValidateCustomerAddressLine1", b"ValidateCustomerAddressLine2"]
    names += [b"Proc%d" % i for i in range(40)] + [b"Proc_%d" % i for i in range(20)]
    files = [b"main.sc", b"MENU.SC", b"lib.sc", b"rpts/R062.SC"]
    texts = {f: [] for f in files}
    texts[b"main.sc"] += [b'PLAY "menu"', b'READLIB "lib"', b'PLAY "rpts\\\\r062"']
    definitions = []
    for i, name in enumerate(names):
        file = files[i % len(files)]
        # Indented or not, with what a pattern escapes on the line.
        texts[file].append(b"%sPROC %s() ; a/b\\c $x" % (b"\t" if i % 2 else b"", name))
        definitions.append((name, file, len(texts[file])))
        texts[file].append(b"ENDPROC")
    # A redefinition gets its own tag, after the first.
    texts[b"lib.sc"].append(b"PROC Init()")
    redefinition = (b"Init", b"lib.sc", len(texts[b"lib.sc"]))
    texts[b"lib.sc"].append(b"ENDPROC")
    # Calls, for Ctrl-] on each.
    calls = []
    for name in (b"PrintAll", b"ValidateCustomerAddressLine1", b"Proc_7"):
        texts[b"main.sc"].append(b"  x = %s(1)" % name)
        calls.append((len(texts[b"main.sc"]), name))
    for file, lines in texts.items():
        write(work, file, b"\r\n".join(lines) + b"\r\n")
    tags = make_tags(kobril, work)
    omitted, lines = check_layout(tags)
    if omitted != 0:
        raise Failure("%d tags left out of a plain application" % omitted)
    scripts = [(b"main", b"main.sc", 1), (b"menu", b"MENU.SC", 1), (b"lib", b"lib.sc", 1),
               (b"r062", b"rpts/R062.SC", 1)]
    every = definitions + [redefinition] + scripts
    if sorted((n, f, l) for n, f, l, _, _ in lines) != sorted(every):
        raise Failure("tags %r, not %r" % ([t[:3] for t in lines], every))
    full = {t[0]: t[4].get(b"script") for t in lines if t[3] == b"s"}
    if full[b"r062"] != b"rpts\\r062":
        raise Failure("the script in a folder is named %r" % full[b"r062"])
    check_readtags(reader, work, every)
    # Menu() and the script menu share a name: vim's pick among them is its own.
    plain = [(n.lower(), f, l) for n, f, l in definitions if n != b"Menu"]
    check_vim(vim, work, plain + [(b"r062", b"rpts/R062.SC", 1)])
    # Ctrl-] on each call in main.sc lands on the definition, as written.
    where = {n: (f, l) for n, f, l in definitions}
    commands = [b"edit! main.sc | call cursor(%d, 7) | exe \"normal! \\<C-]>\"" % line
                for line, _ in calls]
    for (line, name), got in zip(calls, run_vim(vim, work, commands)):
        if got != b"%s:%d" % where[name]:
            raise Failure("Ctrl-] on %r went to %r, not %s:%d" % ((name,) + (got,) + where[name]))
    # Lines inserted above every definition: the patterns still find them.
    for file in files:
        insert_above(work, file, 3 + len(file))
    moved = [(n, f, l + 3 + len(f)) for n, f, l in plain]
    check_vim(vim, work, moved)


def hostile_case(kobril, reader, vim, work_root):
    work = fresh(work_root, "tags-hostile")
    # (literal played, its file, the procedure it defines, its script's tag name or None when
    #  left out, is the procedure tag kept)
    scripts = [
        (b"tab\tname", b"tab\tname.sc", b"Intab", None, False),
        (b"cr\rx", b"cr\rx.sc", b"Incr", None, False),
        (b"sub\\\\report", b"sub/report.sc", b"Inreport", b"report", True),
        (b"pay$", b"pay$.sc", b"Inpay", b"pay$", True),
        (b"pay$x", b"pay$x.sc", b"Inpayx", None, False),
        (b"run`id`", b"run`id`.sc", b"Inrun", None, False),
        (b"!bang", b"!bang.sc", b"Inbang", None, True),
        (b"\x8e\x99menu", b"\x8e\x99menu.sc", b"Inhigh", b"\x8e\x99menu", True),
    ]
    main = [b'PLAY "%s"' % literal for literal, _, _, _, _ in scripts]
    main += [b"PROC Init()", b"ENDPROC"]
    write(work, b"main.sc", b"\n".join(main) + b"\n")
    for _, file, proc, _, _ in scripts:
        write(work, file, b"\nPROC %s() ; \x01\xff\n  PROC Tab\tbed() \f\nENDPROC\n" % proc)
    tags = make_tags(kobril, work)
    omitted, lines = check_layout(tags)
    # Each script's procedure and Tab() share its fate.
    want_omitted = sum((s is None) + 2 * (not p) for _, _, _, s, p in scripts)
    if omitted != want_omitted:
        raise Failure("%d tags counted as left out, not %d" % (omitted, want_omitted))
    kept = [(b"Init", b"main.sc", len(main) - 1), (b"main", b"main.sc", 1)]
    kept += [(proc, file, 2) for _, file, proc, _, p in scripts if p]
    kept += [(b"Tab", file, 3) for _, file, _, _, p in scripts if p]
    kept += [(s, file, 1) for _, file, _, s, _ in scripts if s is not None]
    if sorted(t[:3] for t in lines) != sorted(kept):
        raise Failure("tags %r, not %r" % (sorted(t[:3] for t in lines), sorted(kept)))
    listed = subprocess.run([reader, "-t", "tags", "-l"], cwd=work, stdout=subprocess.PIPE,
                            check=True).stdout.split(b"\n")[:-1]
    if len(listed) != len(kept):
        raise Failure("readtags lists %r" % listed)
    check_readtags(reader, work, kept)
    check_vim(vim, work, [(b"init", b"main.sc", len(main) - 1), (b"inbang", b"!bang.sc", 2),
                          (b"inreport", b"sub/report.sc", 2), (b"report", b"sub/report.sc", 1),
                          (b"inpay", b"pay$.sc", 2)])


def expanded_names_case(kobril, reader, vim, work_root):
    work = fresh(work_root, "tags-expanded")
    home = os.path.join(work, b"home")
    # (literal played, its file, decoys that an expansion of its name would open)
    scripts = [
        (b"k[ab]", b"k[ab].sc", [b"ka.sc"]),
        (b"st*r", b"st*r.sc", [b"stor.sc"]),
        (b"q?m", b"q?m.sc", [b"qam.sc"]),
        (b"b{r,s}", b"b{r,s}.sc", [b"br.sc"]),
        (b"~\\\\menu", b"~/menu.sc", [b"home/menu.sc"]),
        (b"ti~lde", b"ti~lde.sc", []),
        (b"pc%t", b"pc%t.sc", [b"main.sc"]),
        (b"h#sh", b"h#sh.sc", [b"main.sc"]),
        (b"sp ace", b"sp ace.sc", [b"sp.sc"]),
        (b"e$HOME", b"e$HOME.sc", [b"e" + home + b".sc"]),
    ]
    main = [b'PLAY "%s"' % literal for literal, _, _ in scripts]
    write(work, b"main.sc", b"\n".join(main) + b"\n")
    for i, (_, file, decoys) in enumerate(scripts):
        write(work, file, b"; %s\nPROC Real%d()\nENDPROC\n" % (file, i))
        for decoy in decoys:
            if decoy != b"main.sc":
                write(work, decoy, b"; decoy\n")
    tags = make_tags(kobril, work)
    omitted, lines = check_layout(tags)
    tagged = {}
    for name, file, line, kind, _ in lines:
        tagged.setdefault(file.removeprefix(b"./"), []).append((name, line))
    # What is left out is counted: a script tag and a procedure tag for each.
    untagged = [file for _, file, _ in scripts if file not in tagged]
    if omitted != 2 * len(untagged):
        raise Failure("%d tags left out, %d counted" % (2 * len(untagged), omitted))
    if b"st*r.sc" not in tagged or b"~/menu.sc" not in tagged or b"sp ace.sc" not in tagged:
        raise Failure("files vim opens as named are left out: %r" % untagged)
    jumps = []
    for i, (_, file, _) in enumerate(scripts):
        if file in tagged:
            jumps.append((b"real%d" % i, file, 2))
            script_tag = [n for n, line in tagged[file] if line == 1][0]
            jumps.append((script_tag, file, 1))
    check_vim(vim, work, jumps, home)


def main():
    kobril, reader, vim, work_root = [os.path.abspath(a) for a in sys.argv[1:5]]
    os.makedirs(work_root, exist_ok=True)
    failed = 0
    for case in (procedures_case, hostile_case, expanded_names_case):
        try:
            case(kobril, reader, vim, work_root)
            print("ok   %s" % case.__name__)
        except Exception as e:  # a reader that fails or hangs fails the case too
            print("FAIL %s: %s: %s" % (case.__name__, type(e).__name__, e))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
