#!/usr/bin/env python3
"""What an editor meets when it opens a script of a large application in `kobril lsp`.

Usage: bench/lsp_open_bench.py KOBRIL APP_DIR [--script NAME] [--wait SECONDS] [--runs N]

Starts the server in APP_DIR as an editor does (initialize, initialized) and opens the script
(main.sc by default), with its lines joined by line feeds as editors send them, two ways: at
once, as an editor started on the script does, timing its diagnostics and a first definition
from the start; and once the first index is made (or after --wait seconds), counting the bytes
the server wrote before the didOpen and timing the same from the didOpen. Prints the median of
--runs runs of each figure beside its target.
"""
import argparse
import json
import os
import statistics
import subprocess
import threading
import time


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_messages(out, sink):
    while True:
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            byte = out.read(1)
            if not byte:
                sink(None, 0)
                return
            header += byte
        length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
        body = out.read(length)
        sink(json.loads(body), len(header) + length)


def one_run(kobril, app, script, wait, at_once):
    process = subprocess.Popen([kobril, "lsp"], cwd=app, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lock = threading.Condition()
    state = {"bytes": 0, "opened": False, "before_open": 0, "indexed": False,
             "diagnostics": None, "answers": {}}
    uri = "file://" + os.path.join(app, script)

    def sink(message, size):
        with lock:
            if message is None:
                state["ended"] = True
            else:
                state["bytes"] += size
                if not state["opened"]:
                    state["before_open"] += size
                method = message.get("method")
                if (method == "textDocument/publishDiagnostics" and
                        message["params"]["uri"] == uri and state["opened"] and
                        state["diagnostics"] is None):
                    state["diagnostics"] = time.perf_counter()
                if "id" in message and method is None:
                    state["answers"][message["id"]] = time.perf_counter()
            lock.notify_all()

    threading.Thread(target=read_messages, args=(process.stdout, sink), daemon=True).start()

    def send(message):
        process.stdin.write(frame(message))
        process.stdin.flush()

    capabilities = {"textDocument": {"publishDiagnostics": {"versionSupport": True}},
                    "window": {"workDoneProgress": False}}
    send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
          "params": {"rootUri": "file://" + app, "capabilities": capabilities}})
    started = time.perf_counter()
    send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    if at_once:
        wait = 0
    # The first index: a request that waits for it, then a little longer for what follows it.
    send({"jsonrpc": "2.0", "id": 2, "method": "workspace/symbol", "params": {"query": "zzzz"}})
    if wait > 0:
        with lock:
            lock.wait_for(lambda: 2 in state["answers"], timeout=wait)
        time.sleep(1.0)
    with open(os.path.join(app, script), encoding="cp437") as f:
        text = f.read()
    with lock:
        state["opened"] = True
    opened = started if at_once else time.perf_counter()
    send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": "kobril", "version": 1,
                                      "text": text}}})
    # The first call of the script: a word followed by "(".
    line = character = 0
    for number, row in enumerate(text.splitlines()):
        at = row.find("(")
        if at > 0 and row[:at].strip().isidentifier():
            line, character = number, len(row) - len(row.lstrip()) + 1
            break
    send({"jsonrpc": "2.0", "id": 3, "method": "textDocument/definition",
          "params": {"textDocument": {"uri": uri},
                     "position": {"line": line, "character": character}}})
    with lock:
        lock.wait_for(lambda: state["diagnostics"] is not None and 3 in state["answers"],
                      timeout=60)
    send({"jsonrpc": "2.0", "id": 4, "method": "shutdown"})
    send({"jsonrpc": "2.0", "method": "exit"})
    process.wait(timeout=30)
    diagnostics = state["diagnostics"]
    return (state["before_open"],
            (diagnostics - opened) if diagnostics else float("nan"),
            (state["answers"][3] - opened) if 3 in state["answers"] else float("nan"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kobril")
    parser.add_argument("app")
    parser.add_argument("--script", default="main.sc")
    parser.add_argument("--wait", type=float, default=120)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    kobril = os.path.abspath(args.kobril)
    app = os.path.abspath(args.app)
    for at_once in (True, False):
        runs = [one_run(kobril, app, args.script, args.wait, at_once) for _ in range(args.runs)]
        before = statistics.median(r[0] for r in runs)
        diagnostics = statistics.median(r[1] for r in runs)
        definition = statistics.median(r[2] for r in runs)
        if at_once:
            print("opened at the start, from initialized:")
        else:
            print("opened after the first index, from didOpen:")
            print(f"  bytes written before the didOpen: {before:,.0f} (target under 100,000)")
        print(f"  to the script's diagnostics: {diagnostics * 1000:.0f} ms (target 1500)")
        print(f"  to the first definition:     {definition * 1000:.0f} ms (target 1500)")


if __name__ == "__main__":
    main()
