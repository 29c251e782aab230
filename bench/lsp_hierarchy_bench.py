#!/usr/bin/env python3
"""Times the call hierarchy of `kobril lsp` where it is widest: a procedure with N callers and
a script with N calls, all in one file (the case that reads a file again per item when done
naively).

Usage: bench/lsp_hierarchy_bench.py KOBRIL [--callers N] [--samples N]

Prints the median and slowest time from sending each request to having its whole answer's
bytes (the client's own parse of some megabytes of JSON is not the server's time).
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

from lsp_bench import read_body


class Server:
    def __init__(self, kobril, cwd):
        self.process = subprocess.Popen([kobril, "lsp"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, cwd=cwd)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def request(self, method, params):
        """The answer's result and the seconds until its bytes were all read."""
        self.next_id += 1
        started = time.perf_counter()
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        out = self.process.stdout
        while True:
            body = read_body(out)
            if body is None:
                raise SystemExit("the server ended")
            seconds = time.perf_counter() - started
            message = json.loads(body)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise SystemExit(f"{method}: {message['error']}")
                return message["result"], seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kobril")
    parser.add_argument("--callers", type=int, default=10000)
    parser.add_argument("--samples", type=int, default=7)
    args = parser.parse_args()
    n = args.callers
    with tempfile.TemporaryDirectory() as app:
        # Target() called from N procedures, each called once from the script's top level.
        lines = ["PROC Target()", "ENDPROC"]
        for k in range(n):
            lines += [f"PROC Caller{k}()", "  Target()", "ENDPROC"]
        lines += [f"Caller{k}()" for k in range(n)]
        with open(os.path.join(app, "main.sc"), "w") as f:
            f.write("\r\n".join(lines) + "\r\n")
        server = Server(os.path.abspath(args.kobril), app)
        server.request("initialize", {"rootUri": "file://" + app, "capabilities": {}})
        server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        at = {"textDocument": {"uri": "file://" + app + "/main.sc"},
              "position": {"line": 0, "character": 6}}
        procedure, _ = server.request("textDocument/prepareCallHierarchy", at)
        # Away from every name, on the empty last line: the script.
        at["position"] = {"line": len(lines), "character": 0}
        script, _ = server.request("textDocument/prepareCallHierarchy", at)
        # The script calls its N procedures and, inside them, Target().
        for name, method, item, expected in [
                (f"incomingCalls, {n} callers", "callHierarchy/incomingCalls", procedure[0], n),
                (f"outgoingCalls, a script of {n} calls", "callHierarchy/outgoingCalls",
                 script[0], n + 1)]:
            times = []
            for _ in range(args.samples):
                result, seconds = server.request(method, {"item": item})
                times.append(seconds)
            if len(result) != expected:
                raise SystemExit(f"{name}: {len(result)} answers, not {expected}")
            print(f"{name}: median {statistics.median(times) * 1000:.1f} ms, "
                  f"slowest {max(times) * 1000:.1f} ms (target: within 50 ms)")
        server.request("shutdown", None)
        server.send({"jsonrpc": "2.0", "method": "exit"})
        server.process.wait(timeout=60)


if __name__ == "__main__":
    main()
