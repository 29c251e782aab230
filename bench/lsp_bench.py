#!/usr/bin/env python3
"""Drives `kobril lsp` over a generated application and prints how long its answers take.

Usage: bench/lsp_bench.py KOBRIL APP_DIR [--jobs N] [--samples N] [--rounds N] [--edits N]

Times the first answer (initialize, then the first request, which waits for the first index)
against `kobril main` run normally over the same folder; every kind of request at sampled
names once the model is built; an unsaved edit then a request; an edit until its fresh
diagnostics arrive; 8 keystrokes 100 ms apart, each followed by a request without waiting for
the answer, until the last answer; and the server's resident memory after indexing and after
many edits; then a rename of a procedure called from 500 places, completion of a call and of a
script name in a literal, and the semantic tokens of a 2,000-line script. Each figure is
printed beside its target.
"""
import argparse
import json
import os
import queue
import random
import statistics
import subprocess
import threading
import time


def read_body(out):
    """The body of the next message the server writes to out; None once it has ended."""
    header = b""
    while not header.endswith(b"\r\n\r\n"):
        byte = out.read(1)
        if not byte:
            return None
        header += byte
    length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
    return out.read(length)


class Client:
    def __init__(self, command, cwd):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        cwd=cwd)
        self.messages = queue.Queue()
        self.next_id = 0
        self.notifications = 0
        self.lock = threading.Lock()
        self.write_lock = threading.Lock()
        self.diagnostics = {}  # uri -> (arrival, diagnostics)
        self.answered = {}     # id -> arrival
        self.changed = threading.Condition(self.lock)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.process.stdout
        while True:
            body = read_body(out)
            if body is None:
                self.messages.put(None)
                return
            message = json.loads(body)
            now = time.perf_counter()
            with self.lock:
                if message.get("method") == "textDocument/publishDiagnostics":
                    self.diagnostics[message["params"]["uri"]] = (now, message["params"]["diagnostics"])
                elif "id" in message and "method" not in message:
                    self.answered[message["id"]] = now
                self.changed.notify_all()
            if "method" in message and "id" in message:
                # A request of the server's own (registration, progress): accepted.
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})
                continue
            self.messages.put(message)

    def wait_for(self, predicate, seconds=30):
        with self.lock:
            self.changed.wait_for(predicate, seconds)
            return predicate()

    def send_request(self, method, params):
        """Sends a request without waiting; its id."""
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        return self.next_id

    def send(self, message):
        body = json.dumps(message).encode()
        # The reading thread answers the server's requests: one writer at a time.
        with self.write_lock:
            self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        """The result and the seconds from sending to the answer."""
        self.next_id += 1
        started = time.perf_counter()
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = self.messages.get()
            if message is None:
                raise SystemExit("the server ended")
            if message.get("id") == self.next_id and "method" not in message:
                if "error" in message:
                    raise SystemExit(f"{method}: {message['error']}")
                return message["result"], time.perf_counter() - started
            self.notifications += 1


def position(location):
    return {"textDocument": {"uri": location["uri"]}, "position": location["range"]["start"]}


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def ms(seconds):
    return f"{seconds * 1000:.0f} ms"


def editing_figures(client, app, symbols, main_uri, text, version, rounds):
    """Rename of a procedure called from 500 places, completion, and the semantic tokens of a
    2,000-line script: the figures as lines to print."""
    def median_and_slowest(method, params, times=rounds * 3):
        seconds = []
        result = None
        for _ in range(times):
            result, took = client.request(method, params)
            seconds.append(took)
        return result, statistics.median(seconds), max(seconds)

    # The library procedure called from the most places; any procedure where no container is
    # a library.
    procedures = [s for s in symbols if s["kind"] == 12]
    library = [s for s in procedures if s.get("containerName", "").startswith("lib")] or procedures
    if not library:
        return ["rename, completion and semantic tokens: not measured, no procedure is defined"]
    best, places = library[0], []
    for symbol in library[:400]:
        found, _ = client.request("textDocument/references", {
            **position(symbol["location"]), "context": {"includeDeclaration": False}})
        if len(found) > len(places):
            best, places = symbol, found
    # Called from 500 places: calls added to scripts that do not call it yet, as unsaved
    # documents.
    callers = {p["uri"] for p in places}
    word = best["name"]
    for name in sorted(os.listdir(app)):
        if len(places) >= 520:
            break
        uri = "file://" + app + "/" + name
        if not name.startswith("menu") or uri in callers or uri == main_uri:
            continue
        with open(os.path.join(app, name), encoding="latin-1") as f:
            body = f.read()
        client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "kobril", "version": 1, "text": body + f"\n{word}()\n"}})
        places.append({"uri": uri})
    at = position(best["location"])
    found, _ = client.request("textDocument/references", {**at, "context": {"includeDeclaration": False}})
    time.sleep(1)  # the diagnostics of the model that holds the documents are out
    edit, rename_median, rename_slowest = median_and_slowest(
        "textDocument/rename", {**at, "newName": "RenamedOnce"})
    edits = sum(len(e) for e in edit["changes"].values())

    # A 2,000-line main.sc: comments, literals, calls, a TEXT block, a QUERY block, and at its
    # end a word being typed and an open literal.
    lines = text.split("\n")
    filler = ["; a comment", "x = UPPER(\"a literal\")", f"{word}()", "PLAY \"lib008\"",
              "TEXT", " a text body", "ENDTEXT", "QUERY", " a | query", "ENDQUERY"]
    while len(lines) + len(filler) <= 1998:
        lines += filler
    lines += ["; a comment"] * (1998 - len(lines))
    lines += [word[:3], 'PLAY "menu01']
    big = "\n".join(lines)
    client.notify("textDocument/didChange", {"textDocument": {"uri": main_uri, "version": version + 1},
                                              "contentChanges": [{"text": big}]})
    document = {"textDocument": {"uri": main_uri}}
    client.request("textDocument/documentSymbol", document)  # the model of the edit, built
    time.sleep(1)
    tokens, full_median, full_slowest = median_and_slowest("textDocument/semanticTokens/full", document)
    _, range_median, range_slowest = median_and_slowest("textDocument/semanticTokens/range", {
        **document, "range": {"start": {"line": 0, "character": 0}, "end": {"line": 100, "character": 0}}})
    last = len(lines) - 1
    typed, call_median, call_slowest = median_and_slowest("textDocument/completion", {
        **document, "position": {"line": last - 1, "character": 3}})
    scripts, literal_median, literal_slowest = median_and_slowest("textDocument/completion", {
        **document, "position": {"line": last, "character": len(lines[last])}})
    return [
        f"rename of {word}, {len(found)} call sites ({edits} edits): median {ms(rename_median)}, "
        f"slowest {ms(rename_slowest)} (target: within 100 ms)",
        f"completion of a call ({len(typed['items'])} items): median {ms(call_median)}, slowest "
        f"{ms(call_slowest)}; of a script in a literal ({len(scripts['items'])} items): median "
        f"{ms(literal_median)}, slowest {ms(literal_slowest)} (target: within 20 ms)",
        f"semantic tokens of a {len(lines)}-line script ({len(tokens['data']) // 5} tokens): median "
        f"{ms(full_median)}, slowest {ms(full_slowest)}; its first 100 lines: median "
        f"{ms(range_median)} (target: within 20 ms)",
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kobril")
    parser.add_argument("app")
    parser.add_argument("--jobs", type=int, default=0)
    parser.add_argument("--samples", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--edits", type=int, default=200)
    args = parser.parse_args()
    kobril = os.path.abspath(args.kobril)
    app = os.path.abspath(args.app)
    jobs = [f"--jobs={args.jobs}"] if args.jobs else []
    random.seed(1)

    def normal_run():
        started = time.perf_counter()
        subprocess.run([kobril, "--quiet", *jobs, "main"], cwd=app, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return time.perf_counter() - started

    normal = [normal_run() for _ in range(3)]
    client = Client([kobril, "lsp", *jobs], app)
    main_uri = "file://" + app + "/main.sc"
    started = time.perf_counter()
    client.request("initialize", {"rootUri": "file://" + app, "capabilities": {
        "workspace": {"didChangeWatchedFiles": {"dynamicRegistration": True}},
        "window": {"workDoneProgress": True}}})
    client.notify("initialized", {})
    # Every procedure name ends in "()": the query "(" lists procedures only.
    symbols, _ = client.request("workspace/symbol", {"query": "("})
    first_answer = time.perf_counter() - started
    normal.append(normal_run())
    # The diagnostics of the whole application follow the first answer; then the server rests.
    client.wait_for(lambda: main_uri in client.diagnostics)
    # Answered once the server has sent them all.
    client.request("workspace/symbol", {"query": "main"})
    time.sleep(1)
    indexed_mb = resident_mb(client.process.pid)

    procedures = [s for s in symbols if s["kind"] == 12]
    sample = random.sample(procedures, min(args.samples, len(procedures)))
    times = {}

    def timed(method, params):
        result, seconds = client.request(method, params)
        times.setdefault(method, []).append(seconds)
        return result

    calls = []
    for symbol in sample:
        at = position(symbol["location"])
        timed("textDocument/definition", at)
        found = timed("textDocument/references", {**at, "context": {"includeDeclaration": True}})
        calls += found[:3]
        timed("textDocument/hover", at)
        items = timed("textDocument/prepareCallHierarchy", at)
        if items:
            timed("callHierarchy/incomingCalls", {"item": items[0]})
            timed("callHierarchy/outgoingCalls", {"item": items[0]})
        timed("textDocument/documentSymbol", {"textDocument": {"uri": symbol["location"]["uri"]}})
        timed("workspace/symbol", {"query": symbol["name"][:3]})
    for location in random.sample(calls, min(args.samples, len(calls))):
        timed("textDocument/definition", position(location))
        timed("textDocument/hover", position(location))
    script_items = timed("textDocument/prepareCallHierarchy",
                         {"textDocument": {"uri": main_uri}, "position": {"line": 0, "character": 0}})
    timed("callHierarchy/incomingCalls", {"item": script_items[0]})
    timed("callHierarchy/outgoingCalls", {"item": script_items[0]})

    with open(os.path.join(app, "main.sc"), encoding="latin-1") as f:
        text = f.read()
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": main_uri, "languageId": "kobril", "version": 1, "text": text}})
    version = 1
    target = sample[0]["name"]

    def edit(added):
        nonlocal text, version
        version += 1
        text += added
        client.notify("textDocument/didChange", {"textDocument": {"uri": main_uri, "version": version},
                                                  "contentChanges": [{"text": text}]})
        return time.perf_counter()

    # An unsaved edit, then a request: the request waits for the model of the edit.
    edit_answers = []
    for _ in range(args.rounds):
        sent = edit(f"\n{target}\n")
        client.request("textDocument/hover", position(sample[0]["location"]))
        edit_answers.append(time.perf_counter() - sent)
        time.sleep(0.5)
    # An edit until the editor has its fresh diagnostics: a call of a procedure defined nowhere.
    fresh = []
    for round_ in range(args.rounds):
        name = f"Nowhere{round_}()"
        sent = edit(f"\n{name}\n")
        client.wait_for(lambda: client.diagnostics[main_uri][0] > sent and
                        any(name in d["message"] for d in client.diagnostics[main_uri][1]))
        fresh.append(client.diagnostics[main_uri][0] - sent)
        time.sleep(0.5)
    # Typing: 8 keystrokes 100 ms apart, each followed at once by a request.
    typing = []
    for round_ in range(args.rounds):
        ids = []
        edit("\nTyped")
        for key in range(8):
            last = edit("x")
            ids.append(client.send_request("textDocument/documentSymbol",
                                           {"textDocument": {"uri": main_uri}}))
            if key < 7:
                time.sleep(0.1)
        client.wait_for(lambda: all(i in client.answered for i in ids))
        typing.append(max(client.answered[i] for i in ids) - last)
        edit("()\n")
        client.request("workspace/symbol", {"query": "main"})
        time.sleep(0.5)
    # Resident memory after many edits, each answered.
    for _ in range(args.edits):
        edit(f"\n{target}\n")
        client.request("textDocument/hover", position(sample[0]["location"]))
    time.sleep(1)
    edited_mb = resident_mb(client.process.pid)
    editing = editing_figures(client, app, symbols, main_uri, text, version, args.rounds)
    client.request("shutdown", None)
    client.notify("exit", None)
    status = client.process.wait()

    files = sum(1 for name in os.listdir(app) if name.lower().endswith(".sc"))
    median_normal = statistics.median(normal)
    slowest = max(max(seconds) for seconds in times.values())
    print(f"application: {app} ({files} scripts), processors: {os.cpu_count()}")
    print(f"normal run (kobril main): median {ms(median_normal)} of {len(normal)}")
    for method, seconds in sorted(times.items()):
        print(f"  {method:36} {len(seconds):4} requests  median {statistics.median(seconds) * 1000:7.2f} ms"
              f"  slowest {max(seconds) * 1000:7.2f} ms")
    print(f"first answer after initialize:      {ms(first_answer)}, {first_answer / median_normal:.2f} "
          f"times a normal run (target: at most 1.5)")
    print(f"edit, then a request, to its answer: median {ms(statistics.median(edit_answers))}, "
          f"slowest {ms(max(edit_answers))} (target: within 100 ms)")
    print(f"edit to its fresh diagnostics:       median {ms(statistics.median(fresh))}, "
          f"slowest {ms(max(fresh))} (target: within 300 ms)")
    print(f"8 keystrokes 100 ms apart, a request after each, last keystroke to last answer: "
          f"median {ms(statistics.median(typing))}, slowest {ms(max(typing))} (target: within 300 ms)")
    print(f"resident memory: {indexed_mb:.0f} MB after indexing, {edited_mb:.0f} MB after "
          f"{args.edits} edits, {edited_mb / indexed_mb:.2f} times (target: at most 1.3)")
    print(f"slowest request once built: {slowest * 1000:.2f} ms (target on 2,000 scripts: "
          f"within 20 ms); exit status {status}")
    for line in editing:
        print(line)


if __name__ == "__main__":
    main()
