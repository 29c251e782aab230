#!/usr/bin/env python3
"""Loads kobril's html page of an application in headless chromium and checks what it shows.

    check_html.py KOBRIL CHROMIUM WORK app DIR     the application in DIR (first script main)
    check_html.py KOBRIL CHROMIUM WORK hostile     a generated application of hostile names
    check_html.py KOBRIL CHROMIUM WORK anchors     names that fold alike or hold any byte: ids
                                                   by name, unique, kept by a rerun, each a
                                                   link that leads to its entry
    check_html.py KOBRIL CHROMIUM WORK problems    a million problem statements: the page
                                                   shows part of the list and loads
    check_html.py - CHROMIUM - load PAGE           prints the seconds to load PAGE, the slowest
                                                   and the median keystroke in the filter box,
                                                   and the browser's start

The browser is driven over its DevTools pipe. The rendered entries must be the text report's,
every link must have its target, the filter box must narrow the entries as typed, the page
must read in full without JavaScript, and nothing in a name may become markup or run.
"""

import base64
import fcntl
import hashlib
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60  # seconds for any one answer of the browser


class Browser:
    """One headless chromium, one page, spoken to over --remote-debugging-pipe."""

    def __init__(self, chromium, profile):
        to_child, self.writer = os.pipe()
        self.reader, from_child = os.pipe()

        def wire():
            # Out of the way first: the pipes may hold 3 or 4 themselves.
            high_in = fcntl.fcntl(to_child, fcntl.F_DUPFD, 10)
            high_out = fcntl.fcntl(from_child, fcntl.F_DUPFD, 10)
            os.dup2(high_in, 3)
            os.dup2(high_out, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
             "--remote-debugging-pipe", "--user-data-dir=" + profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=wire, pass_fds=(3, 4))
        os.close(to_child)
        os.close(from_child)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.writer)
        os.close(self.reader)

    def read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.reader], [], [], left)[0]:
                raise TimeoutError("chromium did not answer in time")
            chunk = os.read(self.reader, 1 << 20)
            if not chunk:
                raise EOFError("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.writer, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            answer = self.read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.on_event(answer)

    def page(self, method, params=None):
        return self.call(method, params, self.session)

    def on_event(self, event):
        self.events.append(event)
        if event.get("method") == "Page.javascriptDialogOpening":
            # A dialog would stall the page; it is noted, and the page checked for it.
            self.call("Page.handleJavaScriptDialog", {"accept": True}, self.session)

    def wait_for(self, method):
        deadline = time.monotonic() + TIMEOUT
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    del self.events[i]
                    return event
            self.on_event(self.read_message(deadline))

    def load(self, url):
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.page("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"evaluate: {result['exceptionDetails']}")
        return result["result"].get("value")

    def dialogs(self):
        return [e["params"]["message"] for e in self.events
                if e.get("method") == "Page.javascriptDialogOpening"]


# Runs before any script of the page: what the page tries that it must not.
WATCH = """
window.__watch = {dialogs: [], violations: []};
for (const name of ['alert', 'confirm', 'prompt', 'print'])
    window[name] = (...args) => { window.__watch.dialogs.push(name + ' ' + args.join(' ')); };
document.addEventListener('securitypolicyviolation',
    e => window.__watch.violations.push(e.violatedDirective + ' ' + e.blockedURI));
"""

# Whether an entry is rendered: a hidden one takes no room and shows nothing of itself.
SHOWN = """const shown = e => e.checkVisibility() && e.getBoundingClientRect().height > 0 &&
    (!e.firstElementChild || e.firstElementChild.checkVisibility());"""

# The rendered page, read back: entries by section, links, ids and every kind of element.
READ_PAGE = """(() => {
const d = document;
""" + SHOWN + """
const list = dd => {
    const items = [];
    for (const c of dd.childNodes) {
        if (c.nodeType === Node.TEXT_NODE) {
            if (items.length && c.textContent.trim()) items[items.length - 1].at = c.textContent.trim();
        } else if (c.tagName === 'A' || c.tagName === 'SPAN')
            items.push({name: c.textContent, href: c.getAttribute('href'), cls: c.className});
    }
    return items;
};
const entry = e => {
    const o = {id: e.id, name: e.firstChild.textContent, cls: e.className, lists: {},
               info: (e.querySelector('h3 + p') || {}).textContent || '',
               shown: shown(e)};
    for (const dt of e.querySelectorAll('dt')) o.lists[dt.textContent] = list(dt.nextElementSibling);
    return o;
};
const section = id => [...d.querySelectorAll(`#${id} .g > div, #${id} .u > li`)].map(entry);
const attributes = new Set();
for (const e of d.querySelectorAll('*')) for (const a of e.attributes) attributes.add(a.name);
return {
    scripts: section('scripts'), procedures: section('procedures'),
    unresolved: section('unresolved'), unused: section('unused'),
    // Where a problem lies in a procedure the page says so; the log does not.
    problems: [...d.querySelectorAll('#problems li')].map(li =>
        li.textContent.replace(/ in [^:]*\(\)(?=:)/, '')),
    summary: d.querySelector('header .s').textContent,
    ids: [...d.querySelectorAll('[id]')].map(e => e.id),
    hrefs: [...d.querySelectorAll('[href]')].map(e => e.getAttribute('href')),
    tags: [...new Set([...d.querySelectorAll('*')].map(e => e.tagName.toLowerCase()))],
    attributes: [...attributes],
    scripts_run: d.scripts.length,
    filter_shown: getComputedStyle(d.getElementById('b')).display !== 'none',
    watch: window.__watch || null,
};
})()"""

# Types text into the filter box and waits for the frame after the one that applies it.
TYPE = """(async text => {
const q = document.getElementById('q');
q.value = text;
q.dispatchEvent(new Event('input', {bubbles: true}));
await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
return document.getElementById('n').textContent;
})"""

# The same, then the names of the entries shown.
FILTER = """(async text => {
const d = document, q = d.getElementById('q');
""" + SHOWN + """
q.value = text;
q.dispatchEvent(new Event('input', {bubbles: true}));
await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
return {shown: [...d.querySelectorAll('.g > div, .u > li')].filter(shown)
                 .map(e => e.firstChild.textContent),
        count: d.getElementById('n').textContent};
})"""

TAGS = {"html", "head", "meta", "title", "style", "body", "header", "h1", "ul", "li", "a", "b",
        "p", "label", "input", "output", "main", "section", "h2", "small", "div", "h3", "dl",
        "dt", "dd", "em", "span", "script"}
ATTRIBUTES = {"lang", "charset", "http-equiv", "content", "name", "class", "id", "href",
              "hidden", "type", "autocomplete", "spellcheck", "placeholder"}
ENTRY_ID = re.compile(r"(script|proc|unresolved-script|unresolved-proc|unused)-[A-Za-z0-9._-]*"
                      r"(~[0-9]+)?")
FIXED_IDS = {"scripts", "procedures", "unresolved", "unused", "problems", "b", "q", "n", "v"}


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)
        return ok

    def equal(self, want, got, what):
        return self.check(want == got, f"{what}:\n  text report: {want!r}\n  page:        {got!r}")


def dos_text(raw):
    """A name of the text report as the page must show it: code page 437, control pictures."""
    text = raw.decode("cp437")
    return "".join(chr(0x2400 + ord(c)) if ord(c) < 0x20 else "\u2421" if c == "\x7f" else c
                   for c in text)


def split_names(text):
    words = [w for w in text.split(b" ") if w]
    names = []
    for w in words:
        # *Command line* is the one name of a list with a space in it.
        if w == b"line*" and names and names[-1] == b"*Command":
            names[-1] = b"*Command line*"
        else:
            names.append(w)
    return [dos_text(n) for n in names if n != b"*NONE*"]


def parse_entries(block):
    """The entries of one section of the text report: name, then its labelled lists."""
    entries = []
    label = None
    for line in block.split(b"\n"):
        if not line.strip() or line.strip(b"-") == b"" or line.strip() == b"*NONE*":
            continue
        head = re.match(rb"^(\S.*?) +(called by: |found in:  )(.*)$", line)
        if head:
            entries.append({"name": dos_text(head.group(1)), "raw": head.group(1), "lists": {}})
            label, rest = head.group(2).strip(b" :"), head.group(3)
        elif line[:27].strip() == b"" and line[27:38].strip():
            label, rest = line[27:38].strip(b" :"), line[38:]
        else:
            rest = line[38:]
        if entries:
            lists = entries[-1]["lists"]
            lists[label.decode()] = lists.get(label.decode(), b"") + b" " + rest
    for e in entries:
        e["lists"] = {k: split_names(v) for k, v in e["lists"].items()}
    return entries


def parse_report(report, raw=False):
    blocks = report.split(b"\f\n")
    scripts = parse_entries(blocks[0].split(b"SCRIPTS\n", 1)[1])
    procedures = parse_entries(blocks[1].split(b"PROCEDURES\n", 1)[1])
    unresolved = parse_entries(blocks[2].split(b"UNRESOLVED REFERENCES\n", 1)[1])
    unused = [line if raw else dos_text(line)
              for line in blocks[3].split(b"UNUSED SCRIPTS\n", 1)[1].split(b"\n")
              if line.strip(b"-") and line != b"*NONE*"]
    return scripts, procedures, unresolved, unused


def check_static(page, failures):
    """What the raw page must hold before any browser reads it."""
    try:
        text = page.decode("utf-8")
    except UnicodeDecodeError as error:
        failures.check(False, f"the page is not UTF-8: {error}")
        text = page.decode("utf-8", "replace")
    failures.check(text.startswith("<!DOCTYPE html>"), "the page does not start with a doctype")
    failures.check(text.count("<script") == 1, "the page holds more than one script element")
    policy = re.search(r'<meta http-equiv=Content-Security-Policy content="([^"]*)">', text)
    if not failures.check(policy is not None, "no Content-Security-Policy meta"):
        return
    for tag in ("script", "style"):
        body = re.search(rf"<{tag}>(.*?)</{tag}>", text, re.S)
        if not failures.check(body is not None, f"no {tag} element"):
            continue
        digest = base64.b64encode(hashlib.sha256(body.group(1).encode()).digest()).decode()
        failures.check(f"{tag}-src 'sha256-{digest}'" in policy.group(1),
                       f"the policy does not name the {tag} by its hash {digest}")
    failures.check("default-src 'none'" in policy.group(1), "the policy does not default to none")


def parse_problems(log):
    """The problems the log reports, as the page lists them."""
    problems = []
    script = None
    for line in log.split(b"\n"):
        # Standard error says ">>Processing name", the log ">>name".
        started = re.fullmatch(rb">>(?:Processing )?(.*)", line)
        if started:
            script = dos_text(started.group(1))
        found = re.fullmatch(rb"  line ([0-9]+) problems with (.*)\.", line)
        if found:
            problems.append(f"{script} line {found.group(1).decode()}: problems with "
                            f"{found.group(2).decode()}")
    return problems


def compare_entries(report, log, shown, failures):
    scripts, procedures, unresolved, unused = parse_report(report)
    problems = parse_problems(log)
    for what, want, got in (("scripts", scripts, shown["scripts"]),
                            ("procedures", procedures, shown["procedures"]),
                            ("unresolved references", unresolved, shown["unresolved"])):
        failures.equal([e["name"] for e in want], [e["name"] for e in got], what)
        for w, g in zip(want, got):
            for label in ("called by", "calls"):
                if label in w["lists"]:
                    failures.equal(w["lists"][label], [i["name"] for i in g["lists"].get(label, [])],
                                   f"{what} {w['name']!r} {label}")
            if "found in" in w["lists"]:
                failures.check(g["info"].startswith(f"defined in {w['lists']['found in'][0]} line "),
                               f"procedure {w['name']!r}: {g['info']!r} is not where the report "
                               f"finds it ({w['lists']['found in'][0]!r})")
    failures.equal(unused, [e["name"] for e in shown["unused"]], "unused scripts")
    failures.equal(problems, shown["problems"], "problems")
    for e in shown["unresolved"]:
        failures.check("x" in e["cls"].split(), f"unresolved {e['name']!r} is not marked")
    for section in ("scripts", "procedures", "unresolved"):
        for e in shown[section]:
            for item in e["lists"].get("unresolved", []):
                failures.check(item["cls"] == "x" and item["href"].startswith("#unresolved-"),
                               f"{e['name']!r}: unresolved {item['name']!r} is not marked")


def check_safety(shown, failures, what):
    failures.check(set(shown["tags"]) <= TAGS,
                   f"{what}: unexpected elements {sorted(set(shown['tags']) - TAGS)}")
    failures.check(set(shown["attributes"]) <= ATTRIBUTES,
                   f"{what}: unexpected attributes {sorted(set(shown['attributes']) - ATTRIBUTES)}")
    failures.check(shown["scripts_run"] == 1, f"{what}: {shown['scripts_run']} script elements")
    if shown["watch"] is not None:
        failures.equal([], shown["watch"]["dialogs"], f"{what}: dialogs the page opened")
        failures.equal([], shown["watch"]["violations"], f"{what}: policy violations")


def check_links(shown, failures):
    ids = shown["ids"]
    failures.check(len(ids) == len(set(ids)), "ids are not unique")
    for i in ids:
        failures.check(i in FIXED_IDS or ENTRY_ID.fullmatch(i), f"id {i!r} is not a safe id")
    for h in shown["hrefs"]:
        failures.check(h.startswith("#") and h[1:] in ids, f"link {h!r} has no target")


def check_filter(browser, shown, failures):
    names = [e["name"] for s in ("scripts", "procedures", "unresolved", "unused") for e in shown[s]]
    probes = {"", "zzzz-no-such-name"}
    for n in names:
        probes.add(n[1:4].upper())  # part of a name, in the other case
    for text in sorted(probes):
        got = browser.evaluate(f"{FILTER}({json.dumps(text)})")
        want = [n for n in names if text.lower() in n.lower()]
        failures.equal(want, got["shown"], f"entries shown for the filter {text!r}")
        failures.equal(f"{len(want)} of {len(names)} entries" if text else "", got["count"],
                       f"count shown for the filter {text!r}")
    # A link to an entry the filter hides clears the filter, so the link still leads there.
    browser.evaluate(f"{FILTER}('zzzz-no-such-name')")
    after = browser.evaluate("""(() => { """ + SHOWN + """
        const a = document.querySelector('header a[href^="#script-"]');
        a.click(); const t = document.getElementById(a.hash.slice(1));
        return {filter: document.getElementById('q').value, hash: location.hash,
                shown: shown(t)}; })()""")
    failures.check(after["filter"] == "" and after["shown"] and after["hash"].startswith("#script-"),
                   f"a link to a filtered-out entry does not lead to it: {after}")


def run(kobril, args, cwd):
    result = subprocess.run([kobril] + args, cwd=cwd, capture_output=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise RuntimeError(f"kobril {' '.join(args)} exited {result.returncode}: "
                           f"{result.stdout[-500:]!r} {result.stderr[-500:]!r}")
    return result.stdout


def hostile_application(folder):
    """Scripts whose names and literals are what a page must not take for markup."""
    files = {
        b"main.sc": b'PLAY "<img src=x onerror=alert(1)>"\n'
                    b'PLAY "</script><script>alert(2)</script>"\n'
                    b'PLAY "a\'b&amp;c"\n'
                    b'PLAY "caf\x82 \x01\xe4\xff"\n'
                    b'PLAY "<b>bold"\n'
                    b'PLAY "x&y"\n'
                    b'PLAY "caf\x82"\n'
                    b'READLIB "\'quote"\n'
                    b"Ca\x8ell() \xe4Fn() A.b!c$() Show_It()\n"
                    b"PLAY x\n"
                    b"PROC Show_It()\n  PLAY \"--><!--\"\n  Ca\x8ell()\nENDPROC\n",
        b"<b>bold.sc": b'PLAY "main"\nPROC Show_It()\nENDPROC\n',
        b"x&y.sc": b"PROC Ll()\nENDPROC\n",
        b"CAF\x82.SC": b"Ll()\n",
        b"'quote.sc": b"",
        b'"><img src=x onerror=alert(5)>.sc': b"",
        b'q"uote.sc': b"",
        b"extra": b'<svg/onload=alert(4)>\nx&y\nq"uote\n',
    }
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(os.fsencode(folder), name), "wb") as f:
            f.write(data)
    return ["main", "extra"]


def check_application(kobril, chromium, work, folder, args):
    failures = Failures()
    report = run(kobril, args, folder)
    with open(os.path.join(folder, "Kobril.err"), "rb") as f:
        log = f.read()
    page = run(kobril, ["--format=html"] + args, folder)
    page_file = os.path.join(work, "page.html")
    with open(page_file, "wb") as f:
        f.write(page)
    check_static(page, failures)

    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        browser.page("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        browser.load("file://" + page_file)
        shown = browser.evaluate(READ_PAGE)
        failures.check(shown["filter_shown"], "the filter box is not shown: the script did not run")
        check_safety(shown, failures, "with scripts")
        compare_entries(report, log, shown, failures)
        check_links(shown, failures)
        check_filter(browser, shown, failures)
        failures.equal([], browser.dialogs(), "dialogs opened")

        # Without JavaScript every entry reads, and the filter box, which needs it, is hidden.
        browser.page("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.load("file://" + page_file)
        plain = browser.evaluate(READ_PAGE)
        failures.check(not plain["filter_shown"], "without scripts the filter box is shown")
        compare_entries(report, log, plain, failures)
        failures.check(all(e["shown"] for s in ("scripts", "procedures", "unresolved", "unused")
                           for e in plain[s]), "without scripts some entries are hidden")
    finally:
        browser.close()
    return failures


KEPT = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.")


def anchor_id(kind, raw):
    """The id an entry must have: its kind, then its name's bytes, each one an id may not hold
    as "_" and two hex digits."""
    return kind + "-" + "".join(chr(b) if b in KEPT else f"_{b:02x}" for b in raw)


def expected_ids(report):
    """By section, the id and the heading of each entry, from the names of the text report."""
    scripts, procedures, unresolved, unused = parse_report(report, raw=True)
    given = set()

    def unique(id):
        n, numbered = 1, id
        while numbered in given:
            n += 1
            numbered = f"{id}~{n}"
        given.add(numbered)
        return numbered

    def without_parentheses(raw):
        return raw[:-2] if raw.endswith(b"()") else raw

    ids = {"scripts": [(unique(anchor_id("script", e["raw"])), e["name"]) for e in scripts],
           "procedures": [(unique(anchor_id("proc", without_parentheses(e["raw"]))), e["name"])
                          for e in procedures]}
    # The report lists unresolved scripts first, then procedures, each "()"-ended.
    ids["unresolved"] = [
        (unique(anchor_id("unresolved-proc", without_parentheses(e["raw"])))
         if e["raw"].endswith(b"()") and e["raw"][:1].isupper()
         else unique(anchor_id("unresolved-script", e["raw"])), e["name"]) for e in unresolved]
    ids["unused"] = [(unique(anchor_id("unused", raw)), dos_text(raw)) for raw in unused]
    return ids


def anchor_application(folder, grown):
    """Names that fold alike, names an id cannot hold as they are, and a second run of the
    application grown by a script and a procedure that sort before everything else."""
    main = (b'PLAY "orders"\nPLAY "Orders2"\nPLAY "a b"\nPLAY "a_b"\nPLAY "a_20b"\n'
            b'PLAY "caf\x82"\nPLAY "x~2"\nPLAY "q#r%s?t"\nPLAY "<i>&amp;"\nPLAY "..\\\\up"\n'
            b"Total() Total2() Gone()\n")
    files = {
        b"orders.sc": b"PROC Total()\nENDPROC\nPROC TOTAL2()\n  PLAY \"Orders2\"\nENDPROC\n",
        b"ORDERS2.SC": b"Gone()\n",
        b"A.SC": b"",
        b"a.sc": b"",
        b"b c.sc": b"",
    }
    if grown:
        main = b'PLAY "aaa"\n' + main + b"PROC Aaa()\nENDPROC\n"
        files[b"aaa.sc"] = b"Aab()\n"
    files[b"main.sc"] = main
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(os.fsencode(folder), name), "wb") as f:
            f.write(data)
    return ["main"]


# Follows every link of the page by setting the location's hash, as a click does, and says
# where the browser's :target is against the element the link names.
FOLLOW_LINKS = """(() => {
const d = document, wrong = [];
for (const a of d.querySelectorAll('a[href^="#"]')) {
    location.hash = a.getAttribute('href');
    const t = d.querySelector(':target');
    if (!t || t.id !== a.getAttribute('href').slice(1)) wrong.push(a.getAttribute('href'));
}
return wrong;
})()"""

AFTER_TWO_FRAMES = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"

# The entry at the page's :target after a load, and whether it is on screen.
TARGET = """(() => {
const t = document.querySelector(':target');
if (!t) return null;
const r = t.getBoundingClientRect(), bar = document.getElementById('b').getBoundingClientRect();
return {id: t.id, name: t.firstChild.textContent, on_screen: r.top >= bar.bottom - 1 &&
        r.bottom <= innerHeight};
})()"""


def check_anchors(kobril, chromium, work):
    failures = Failures()
    pages = {}
    for run_name, grown in (("first", False), ("again", False), ("grown", True)):
        folder = os.path.join(work, run_name)
        args = anchor_application(folder, grown)
        report = run(kobril, args, folder)
        page = run(kobril, ["--format=html"] + args, folder)
        page_file = os.path.join(work, run_name + ".html")
        with open(page_file, "wb") as f:
            f.write(page)
        check_static(page, failures)
        pages[run_name] = (report, page_file)

    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        shown = {}
        for run_name, (report, page_file) in pages.items():
            browser.load("file://" + page_file)
            shown[run_name] = browser.evaluate(READ_PAGE)
            check_safety(shown[run_name], failures, run_name)
            check_links(shown[run_name], failures)
            failures.equal([], browser.evaluate(FOLLOW_LINKS),
                           f"{run_name}: links whose target the browser does not reach")
            # Each entry's id is made from its name, as the report writes it.
            for section, want in expected_ids(report).items():
                got = [(e["id"], e["name"]) for e in shown[run_name][section]]
                failures.equal(sorted(want), sorted(got), f"{run_name}: ids of the {section}")
        failures.equal(shown["first"]["ids"], shown["again"]["ids"], "ids of a rerun")
        grown_ids = set(shown["grown"]["ids"])
        failures.check(set(shown["first"]["ids"]) <= grown_ids,
                       f"ids lost when the application grew: "
                       f"{sorted(set(shown['first']['ids']) - grown_ids)}")
        for section in ("scripts", "procedures", "unresolved", "unused"):
            before = {e["id"]: e["name"] for e in shown["first"][section]}
            after = {e["id"]: e["name"] for e in shown["grown"][section]}
            for id, name in before.items():
                failures.check(after.get(id) == name,
                               f"{id!r} names {after.get(id)!r} once the application grew, "
                               f"not {name!r}")

        # A shared link: a page opened at an entry's id shows that entry.
        for id, name in (("proc-Total", "Total()"), ("script-orders", "orders"),
                         ("unresolved-script-a_20b", "a b")):
            browser.load("about:blank")  # so that the page is loaded anew, not scrolled
            browser.load("file://" + pages["grown"][1] + "#" + id)
            browser.evaluate(AFTER_TWO_FRAMES)
            target = browser.evaluate(TARGET)
            failures.check(target is not None and target["id"] == id and
                           target["name"] == name and target["on_screen"],
                           f"the page opened at #{id} shows {target}, not {name!r}")
    finally:
        browser.close()
    return failures


# The problems of a page of a run with too many to show.
READ_PROBLEMS = """(() => {
const d = document;
return {shown: [...d.querySelectorAll('#problems li')].map(li => li.textContent),
        note: (d.querySelector('#problems .k') || {}).textContent || '',
        entry: d.querySelector('#script-main dd.x:last-of-type').textContent};
})()"""


def check_problems(kobril, chromium, work):
    """A million problem statements: the page shows the first 10,000 and counts the rest."""
    failures = Failures()
    count = 1000000
    folder = os.path.join(work, "problems")
    os.makedirs(folder)
    with open(os.path.join(folder, "main.sc"), "wb") as f:
        f.write(b"PLAY x\n" * count)
    page = run(kobril, ["--format=html", "--quiet", "main"], folder)
    with open(os.path.join(folder, "Kobril.err"), "rb") as f:
        problems = parse_problems(f.read())
    failures.equal(count, len(problems), "problems in Kobril.err")
    page_file = os.path.join(work, "page.html")
    with open(page_file, "wb") as f:
        f.write(page)
    failures.check(len(page) < 20_000_000, f"the page is {len(page)} bytes, not under 20 MB")
    check_static(page, failures)

    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        started = time.monotonic()
        browser.load("file://" + page_file)
        loaded = time.monotonic() - started
        shown = browser.evaluate(READ_PROBLEMS)
        failures.equal(problems[:10000], shown["shown"], "the problems shown")
        failures.equal(f"The first 10000 of {count} problems are shown; all of them are in "
                       "Kobril.err and the JSON view.", shown["note"], "the note under them")
        failures.check(shown["entry"].count("play expression line") == 10000 and
                       shown["entry"].endswith(f" and {count - 10000} more problems, in "
                                               "Kobril.err and the JSON view"),
                       f"the entry of main ends {shown['entry'][-120:]!r}")
        page_read = browser.evaluate(READ_PAGE)
        check_links(page_read, failures)
    finally:
        browser.close()
    print(f"page of {count} problems: {len(page) / 1e6:.1f} MB, loaded in {loaded:.2f} s")
    return failures


def time_load(chromium, page_file):
    with tempfile.TemporaryDirectory() as profile:
        started = time.monotonic()
        browser = Browser(chromium, profile)
        try:
            ready = time.monotonic()
            browser.load("file://" + os.path.abspath(page_file))
            loaded = time.monotonic()
            # A name typed letter by letter, then the box cleared: the slowest keystroke and
            # the median one.
            keys = []
            for text in ("m", "me", "men", "menu", "menu0", "menu00", "menu001", "menu0012", ""):
                before = time.monotonic()
                browser.evaluate(f"{TYPE}({json.dumps(text)})")
                keys.append(time.monotonic() - before)
        finally:
            browser.close()
    keys.sort()
    print(f"{loaded - ready:.2f} {keys[-1]:.3f} {keys[len(keys) // 2]:.3f} {ready - started:.2f}")


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    kobril, chromium, work, mode = argv[1:5]
    kobril = os.path.abspath(kobril) if kobril != "-" else kobril
    if not chromium or chromium.endswith("NOTFOUND") or not shutil.which(chromium):
        print(f"chromium not found ({chromium!r}): install it (Debian: apt-get install chromium) "
              "and configure again", file=sys.stderr)
        return 1
    if mode == "load":
        global TIMEOUT
        TIMEOUT = 600  # a page of a hundred thousand entries loads for half a minute or more
        time_load(chromium, argv[5])
        return 0
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode == "app":
        folder = os.path.join(work, "app")
        shutil.copytree(argv[5], folder)
        args = ["main"]
    elif mode == "hostile":
        folder = os.path.join(work, "hostile")
        args = hostile_application(folder)
    elif mode not in ("anchors", "problems"):
        print(f"unknown mode {mode!r}", file=sys.stderr)
        return 2
    if mode == "anchors":
        failures = check_anchors(kobril, chromium, work)
    elif mode == "problems":
        failures = check_problems(kobril, chromium, work)
    else:
        failures = check_application(kobril, chromium, work, folder, args)
    for message in failures.messages:
        print(message, file=sys.stderr)
    if failures.messages:
        print(f"{len(failures.messages)} failures; the page is {work}/page.html", file=sys.stderr)
        return 1
    print({"anchors": "ids checked in chromium: by name, unique, kept by a rerun, every link "
                      "followed",
           "problems": "page of a million problems checked in chromium: part shown, counted"}
          .get(mode, "page checked in chromium: entries, links, filter, no scripts, nothing "
                     "injected"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
