#!/usr/bin/env python3
"""Drives `kobril lsp` over a generated application and prints how long its answers take.

Usage: bench/lsp_bench.py KOBRIL APP_DIR [--jobs N] [--samples N] [--rounds N]

Times the first build (initialize, then the first request, which waits for it), every kind
of request at sampled names once the model is built, and a rebuild after an unsaved edit
(a call added to main.sc), each round against `kobril main` run normally over the same folder
just before it.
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


class Client:
    def __init__(self, command, cwd):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        cwd=cwd)
        self.messages = queue.Queue()
        self.next_id = 0
        self.notifications = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.process.stdout
        while True:
            header = b""
            while not header.endswith(b"\r\n\r\n"):
                byte = out.read(1)
                if not byte:
                    self.messages.put(None)
                    return
                header += byte
            length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
            self.messages.put(json.loads(out.read(length)))

    def send(self, message):
        body = json.dumps(message).encode()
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
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise SystemExit(f"{method}: {message['error']}")
                return message["result"], time.perf_counter() - started
            self.notifications += 1


def position(location):
    return {"textDocument": {"uri": location["uri"]}, "position": location["range"]["start"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kobril")
    parser.add_argument("app")
    parser.add_argument("--jobs", type=int, default=0)
    parser.add_argument("--samples", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=7)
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

    normal = [normal_run()]
    client = Client([kobril, "lsp", *jobs], app)
    started = time.perf_counter()
    client.request("initialize", {"rootUri": "file://" + app, "capabilities": {}})
    client.notify("initialized", {})
    # Every procedure name ends in "()": the query "(" lists procedures only.
    symbols, _ = client.request("workspace/symbol", {"query": "("})
    first_build = time.perf_counter() - started
    # After its first answer the server sends the diagnostics of the whole application: an
    # answer after that is one made "once the model is built".
    client.request("workspace/symbol", {"query": "main"})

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
    main_uri = "file://" + app + "/main.sc"
    script_items = timed("textDocument/prepareCallHierarchy",
                         {"textDocument": {"uri": main_uri}, "position": {"line": 0, "character": 0}})
    timed("callHierarchy/incomingCalls", {"item": script_items[0]})
    timed("callHierarchy/outgoingCalls", {"item": script_items[0]})

    # An unsaved edit: a call of a sampled procedure added to main.sc. The next request waits
    # for the rebuild.
    with open(os.path.join(app, "main.sc"), encoding="latin-1") as f:
        text = f.read()
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": main_uri, "languageId": "kobril", "version": 1, "text": text}})
    target = sample[0]["name"]
    rebuilds = []
    # Each rebuild next to a normal run, so that both see the same load on the machine.
    for version in range(2, 2 + args.rounds):
        normal.append(normal_run())
        text += f"\n{target}\n"
        client.notify("textDocument/didChange", {"textDocument": {"uri": main_uri, "version": version},
                                                  "contentChanges": [{"text": text}]})
        started = time.perf_counter()
        client.request("textDocument/hover", position(sample[0]["location"]))
        rebuilds.append(time.perf_counter() - started)
        # As a user pauses between edits: what the server does after an answer (the old
        # model freed, the diagnostics sent) is not counted in the next rebuild.
        client.request("workspace/symbol", {"query": "main"})
        time.sleep(1)
    client.request("shutdown", None)
    client.notify("exit", None)
    status = client.process.wait()

    files = sum(1 for name in os.listdir(app) if name.lower().endswith(".sc"))
    print(f"application: {app} ({files} scripts), processors: {os.cpu_count()}")
    print(f"normal run (kobril main): median {statistics.median(normal) * 1000:.0f} ms")
    print(f"first build (initialize to the first answer): {first_build * 1000:.0f} ms")
    print(f"rebuild after an unsaved edit, to the next answer: median "
          f"{statistics.median(rebuilds) * 1000:.0f} ms, slowest {max(rebuilds) * 1000:.0f} ms")
    slowest = 0.0
    for method, seconds in sorted(times.items()):
        slowest = max(slowest, max(seconds))
        print(f"  {method:36} {len(seconds):4} requests  median {statistics.median(seconds) * 1000:7.2f} ms"
              f"  slowest {max(seconds) * 1000:7.2f} ms")
    print(f"slowest request once built: {slowest * 1000:.2f} ms (target: under 50 ms); "
          f"rebuild / normal run: {statistics.median(rebuilds) / statistics.median(normal):.2f}"
          f" (target: at most 1); exit status {status}")


if __name__ == "__main__":
    main()
