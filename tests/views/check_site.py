#!/usr/bin/env python3
"""Checks kobril's site (--format=site) in headless chromium and on disk.

    check_site.py KOBRIL CHROMIUM WORK app DIR   the site of the application in DIR: a call
                                                 followed to its PROC line, a literal to its
                                                 script, back, the callers of a PROC line, an
                                                 address of a line opened directly, the pages
                                                 without scripts, and every link of every page
    check_site.py KOBRIL CHROMIUM WORK hostile   an application of hostile names: no page holds
                                                 an element, attribute or script of its own
    check_site.py KOBRIL - WORK keeps            a failing run, a refused folder and a run
                                                 killed while it writes leave an earlier site as
                                                 it was, and no temporary folder

The pages are opened from file:// under their own policy, as a reader would open them.
"""

import html.parser
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_html import WATCH, Browser, Failures, hostile_application  # noqa: E402

TIMEOUT = 120

TAGS = {"html", "head", "meta", "title", "link", "script", "body", "header", "nav", "a", "h1",
        "small", "p", "dl", "dt", "dd", "main", "div", "b", "em", "i", "q", "dfn", "samp", "kbd",
        # the index: the html page
        "style", "ul", "li", "label", "input", "output", "section", "h2", "h3", "span"}
ATTRIBUTES = {"lang", "charset", "http-equiv", "content", "name", "rel", "href", "src", "defer",
              "class", "id", "hidden", "type", "autocomplete", "spellcheck", "placeholder"}


def run(kobril, args, cwd, status=0):
    result = subprocess.run([kobril] + args, cwd=cwd, capture_output=True, timeout=TIMEOUT)
    if status is not None and result.returncode != status:
        raise RuntimeError(f"kobril {' '.join(args)} exited {result.returncode}: "
                           f"{result.stdout[-500:]!r} {result.stderr[-500:]!r}")
    return result


class Links(html.parser.HTMLParser):
    """The ids, hrefs and srcs of a page as written."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = set()
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        for key, value in attrs:
            if key == "id":
                self.ids.add(value)
            elif key in ("href", "src"):
                self.hrefs.append(value)


def site_pages(site):
    for folder, _, files in os.walk(site):
        for name in files:
            if name.endswith(".html"):
                yield os.path.join(folder, name)


def check_every_link(site, failures):
    """Every href and src of every page names a file of the site and, after #, an id in it."""
    parsed = {}

    def parse(path):
        if path not in parsed:
            links = Links()
            with open(path, encoding="utf-8") as f:
                links.feed(f.read())
            parsed[path] = links
        return parsed[path]

    count = 0
    pages = list(site_pages(site))
    for page in pages:
        for href in parse(page).hrefs:
            count += 1
            url = urllib.parse.urlsplit(href)
            failures.check(not url.scheme and not url.netloc, f"{page}: link {href!r} leaves the site")
            target = page if not url.path else os.path.normpath(
                os.path.join(os.path.dirname(page), os.fsdecode(urllib.parse.unquote_to_bytes(url.path))))
            failures.check(os.path.commonpath([site, target]) == site,
                           f"{page}: link {href!r} leads out of the site")
            if not failures.check(os.path.isfile(target), f"{page}: link {href!r}: no file {target}"):
                continue
            if url.fragment and target.endswith(".html"):
                failures.check(url.fragment in parse(target).ids,
                               f"{page}: link {href!r}: no id {url.fragment!r} in {target}")
    return len(pages), count


# What a page shows, read back in the browser.
READ = """(() => {
const d = document;
const tags = new Set(), attributes = new Set();
for (const e of d.querySelectorAll('*')) {
    tags.add(e.tagName.toLowerCase());
    for (const a of e.attributes) attributes.add(a.name);
}
const line = d.querySelector('main > p:target') || d.querySelector('main > p.t');
return {tags: [...tags], attributes: [...attributes],
        scripts: [...d.scripts].map(s => s.getAttribute('src')),
        path: location.pathname, hash: location.hash,
        lit: [...d.querySelectorAll('main > p.t')].map(p => p.id),
        target: line ? line.id : null,
        target_background: line ? getComputedStyle(line).backgroundColor : null,
        plain_background: getComputedStyle(d.querySelector('main > p:not(.f):not(.e):not(.t)')
                                            || d.body).backgroundColor,
        target_seen: line ? (() => { const r = line.getBoundingClientRect();
                                     return r.top >= 0 && r.bottom <= innerHeight; })() : false,
        styled: getComputedStyle(d.body).fontFamily !== '',
        gutter: (d.querySelector('main > p > a') || {}).textContent,
        watch: window.__watch || null};
})()"""


def text_of_line(browser, line_id):
    return browser.evaluate(f"(document.getElementById({line_id!r}) || {{}}).textContent")


def click(browser, selector, navigates):
    """Clicks the first element selector finds, as a reader would, and waits for what follows."""
    href = browser.evaluate(f"(() => {{ const a = document.querySelector({selector!r});"
                            f" if (!a) return null; a.click(); return a.getAttribute('href'); }})()")
    if navigates:
        browser.wait_for("Page.loadEventFired")
    else:
        time.sleep(0.2)
    return href


def check_app(kobril, chromium, work, folder):
    failures = Failures()
    site = os.path.join(work, "site")
    run(kobril, ["--quiet", "--format=site", "-o", site, "main"], folder)
    pages, links = check_every_link(site, failures)
    failures.check(pages >= 6, f"only {pages} pages")
    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        browser.page("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        main = "file://" + site + "/src/main.sc.html"
        browser.load(main)
        shown = browser.evaluate(READ)
        check_safety(shown, failures, "main.sc.html")
        failures.check(shown["styled"], "the style sheet was not applied")
        # A call followed: it lands on the PROC line, highlighted.
        href = click(browser, "main a[href='#L3']:not(:first-child)", navigates=False)
        failures.equal("#L3", href, "the link of the call Startup()")
        shown = browser.evaluate(READ)
        failures.equal("#L3", shown["hash"], "address after the call's link")
        failures.equal(["L3"], shown["lit"], "lines highlighted after the call's link")
        failures.check(shown["target_background"] != shown["plain_background"],
                       f"the PROC line is not highlighted: {shown['target_background']}")
        failures.check("PROC Startup()" in (text_of_line(browser, "L3") or ""),
                       f"the call's link lands on {text_of_line(browser, 'L3')!r}")
        # The callers of the PROC line link to the line of each call.
        callers = browser.evaluate("[...document.querySelectorAll('#L3 + .c a')]"
                                   ".map(a => [a.getAttribute('href'), a.textContent])")
        failures.equal([["#L7", "main:7"]], callers, "callers of Startup()")
        # A literal followed to its script, then back.
        href = click(browser, "#L12 a[href$='orders.sc.html']", navigates=True)
        shown = browser.evaluate(READ)
        failures.check(shown["path"].endswith("/src/orders.sc.html"),
                       f"the literal \"orders\" leads to {shown['path']}")
        failures.check("orders" in browser.evaluate("document.querySelector('h1').textContent"),
                       "the script's page does not name it")
        browser.evaluate("history.back()")
        browser.wait_for("Page.loadEventFired")
        shown = browser.evaluate(READ)
        failures.check(shown["path"].endswith("/src/main.sc.html") and shown["hash"] == "#L3",
                       f"back leads to {shown['path']}{shown['hash']}")
        # A call of a procedure in another script, and the caller links back.
        browser.load("file://" + site + "/src/orders.sc.html")
        href = click(browser, "main a[href*='tools.sc.html#L']", navigates=True)
        shown = browser.evaluate(READ)
        failures.check(shown["path"].endswith("/src/tools.sc.html") and shown["target"],
                       f"Total() leads to {shown['path']}{shown['hash']}")
        failures.check("PROC Total(" in (text_of_line(browser, shown["target"]) or ""),
                       f"Total()'s link lands on {text_of_line(browser, shown['target'])!r}")
        failures.equal([shown["target"]], shown["lit"], "lines highlighted at Total()")
        for href, text in browser.evaluate(
                f"[...document.querySelectorAll('#{shown['target']} + .c a')]"
                ".map(a => [a.href, a.textContent])"):
            browser.load(href)
            here = browser.evaluate(READ)
            failures.check(here["target"] and "Total(" in text_of_line(browser, here["target"]),
                           f"caller link {text} lands on {here['hash']}")
        # An address of a line opened directly: the line is the target, highlighted, in view.
        browser.page("Emulation.setDeviceMetricsOverride",
                     {"width": 900, "height": 200, "deviceScaleFactor": 1, "mobile": False})
        browser.load("about:blank")
        browser.load(main + "#L12")
        shown = browser.evaluate(READ)
        failures.equal("L12", shown["target"], "the target of #L12")
        failures.equal(["L12"], shown["lit"], "lines highlighted at #L12")
        failures.check(shown["target_seen"], "line 12 is not in view")
        failures.check(shown["target_background"] != shown["plain_background"],
                       "line 12 is not highlighted")
        failures.equal([], browser.dialogs(), "dialogs opened")
        # Without scripts: the links are plain links, and the target line is still marked.
        browser.page("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.load("about:blank")
        browser.load(main + "#L5")
        shown = browser.evaluate(READ)
        failures.equal("L5", shown["target"], "the target of #L5 without scripts")
        failures.check(shown["target_background"] != shown["plain_background"],
                       "without scripts line 5 is not highlighted")
        failures.equal("1", shown["gutter"], "the first line's number")
    finally:
        browser.close()
    return failures, f"{pages} pages, {links} links checked"


def check_safety(shown, failures, what):
    failures.check(set(shown["tags"]) <= TAGS,
                   f"{what}: unexpected elements {sorted(set(shown['tags']) - TAGS)}")
    failures.check(set(shown["attributes"]) <= ATTRIBUTES,
                   f"{what}: unexpected attributes {sorted(set(shown['attributes']) - ATTRIBUTES)}")
    failures.check(all(s is None or s.endswith("site.js") for s in shown["scripts"]),
                   f"{what}: scripts {shown['scripts']}")
    if shown["watch"] is not None:
        failures.equal([], shown["watch"]["dialogs"], f"{what}: dialogs the page opened")
        failures.equal([], shown["watch"]["violations"], f"{what}: policy violations")


def check_hostile(kobril, chromium, work):
    failures = Failures()
    folder = os.path.join(work, "hostile")
    args = hostile_application(folder)
    site = os.path.join(work, "site")
    run(kobril, ["--quiet", "--format=site", "-o", site] + args, folder)
    pages, links = check_every_link(site, failures)
    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        browser.page("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        for page in sorted(site_pages(site)):
            browser.load("file://" + urllib.parse.quote(os.fsencode(page)))
            shown = browser.evaluate(READ)
            check_safety(shown, failures, os.path.relpath(page, site))
            if page.endswith("/index.html"):
                failures.equal(1, len(shown["scripts"]), "scripts of the index")
            else:
                failures.equal(["../site.js"], [s for s in shown["scripts"]],
                               f"scripts of {os.path.relpath(page, site)}")
        failures.equal([], browser.dialogs(), "dialogs opened")
    finally:
        browser.close()
    return failures, f"{pages} pages of hostile names, {links} links checked"


def snapshot(site):
    files = {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, site)] = f.read()
    return files


def temporaries(folder):
    return [n for n in os.listdir(folder) if n.startswith(".kobril-")]


def check_keeps(kobril, work):
    failures = Failures()
    folder = os.path.join(work, "app")
    os.makedirs(folder)
    # Enough scripts that a run is still writing when it is killed.
    count = 3000
    for i in range(count):
        calls = "".join(f'PLAY "s{j}"\nS{j}()\n' for j in (i * 2 + 1, i * 2 + 2) if j < count)
        body = "".join(f"PROC S{i}()\n  x = {k}\nENDPROC\n" for k in range(40))
        with open(os.path.join(folder, f"s{i}.sc"), "w") as f:
            f.write(calls + body)
    shutil.copy(os.path.join(folder, "s0.sc"), os.path.join(folder, "main.sc"))
    outer = os.path.join(work, "out")
    os.makedirs(outer)
    site = os.path.join(outer, "site")
    run(kobril, ["--quiet", "--format=site", "-o", site, "main"], folder)
    before = snapshot(site)
    failures.check(len(before) > count, f"the site holds {len(before)} files")

    # A run that fails: a first script that cannot be opened.
    result = run(kobril, ["--quiet", "--format=site", "-o", site, "missing"], folder, status=1)
    failures.check(snapshot(site) == before, "a failing run changed the site")
    failures.equal([], temporaries(outer), "temporary folders after a failing run")
    failures.check(b"Unable to open" in result.stdout + result.stderr,
                   f"the failing run said {result.stdout + result.stderr!r}")

    # A folder that is no site is refused, before anything is read.
    other = os.path.join(outer, "mine")
    os.makedirs(other)
    with open(os.path.join(other, "notes"), "w") as f:
        f.write("mine")
    result = run(kobril, ["--quiet", "--format=site", "-o", other, "main"], folder, status=1)
    failures.equal(f"kobril: cannot write {other}: a folder that is neither empty nor a site "
                   f"kobril wrote\n".encode(), result.stderr, "message for a folder of notes")
    failures.equal(["notes"], os.listdir(other), "the folder of notes")

    # Killed while it writes: the earlier site stays, and no temporary folder is left.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        process = subprocess.Popen([kobril, "--quiet", "--format=site", "-o", site, "main"],
                                   cwd=folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + TIMEOUT
        seen = False
        while process.poll() is None and time.monotonic() < deadline:
            temp = temporaries(outer)
            if temp and os.path.isdir(os.path.join(outer, temp[0], "src")) and \
                    len(os.listdir(os.path.join(outer, temp[0], "src"))) > 10:
                seen = True
                process.send_signal(sig)
                break
            time.sleep(0.001)
        status = process.wait(TIMEOUT)
        if not seen:
            print(f"note: the run ended before {sig.name} could be sent", file=sys.stderr)
            continue
        failures.equal(-sig, status, f"status of a run killed by {sig.name}")
        failures.equal([], temporaries(outer), f"temporary folders after {sig.name}")
        failures.check(snapshot(site) == before, f"{sig.name} changed the site")
    return failures, "an earlier site kept by a failing, a refused and a killed run"


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    kobril, chromium, work, mode = argv[1:5]
    kobril = os.path.abspath(kobril)
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode == "app":
        folder = os.path.join(work, "app")
        shutil.copytree(argv[5], folder)
        failures, done = check_app(kobril, chromium, work, folder)
    elif mode == "hostile":
        failures, done = check_hostile(kobril, chromium, work)
    elif mode == "keeps":
        failures, done = check_keeps(kobril, work)
    else:
        print(f"unknown mode {mode!r}", file=sys.stderr)
        return 2
    for message in failures.messages:
        print(message, file=sys.stderr)
    if failures.messages:
        print(f"{len(failures.messages)} failures; the site is in {work}", file=sys.stderr)
        return 1
    print(done)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
