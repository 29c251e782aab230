#!/usr/bin/env python3
"""Drives `kobril lsp` over a small scratch folder with the largest messages a client sends.

Usage: bench/lsp_limits.py KOBRIL [--rounds N]

Times a `workspace/didChangeWatchedFiles` of 100,000 and of 400,000 changes, each followed by a
request, from the first byte sent to that request's answer (the message must be read in time
linear in its size); then opens a 30 MB document and prints the server's peak resident memory
beyond what it held before, as a multiple of the document's size. Each figure is printed
beside its target.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_bench import read_body  # noqa: E402


class Client:
    def __init__(self, command, cwd):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, cwd=cwd)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = json.loads(read_body(self.process.stdout))
            if message.get("id") == self.next_id and "method" not in message:
                return message

    def status(self, field):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kobril")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "main.sc"), "w") as f:
            f.write('PLAY "menu"\nStart()\n')
        with open(os.path.join(folder, "menu.sc"), "w") as f:
            f.write("PROC Start()\nENDPROC\n")
        client = Client([os.path.abspath(args.kobril), "lsp"], folder)
        root = "file://" + folder
        client.request("initialize", {"rootUri": root, "capabilities": {}})
        client.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        client.request("workspace/symbol", {"query": ""})
        seconds = {}
        for count in (100_000, 400_000):
            changes = [{"uri": f"{root}/f{i}.sc", "type": 2} for i in range(count)]
            body = json.dumps({"jsonrpc": "2.0", "method": "workspace/didChangeWatchedFiles",
                               "params": {"changes": changes}}).encode()
            frame = b"Content-Length: %d\r\n\r\n" % len(body) + body
            for _ in range(args.rounds):
                started = time.perf_counter()
                client.process.stdin.write(frame)
                client.process.stdin.flush()
                client.request("workspace/symbol", {"query": ""})
                seconds.setdefault(count, []).append(time.perf_counter() - started)
        client.request("shutdown", None)
        client.send({"jsonrpc": "2.0", "method": "exit", "params": None})
        client.process.wait()
        # A fresh server: the peak of the messages above is not the document's.
        client = Client([os.path.abspath(args.kobril), "lsp"], folder)
        client.request("initialize", {"rootUri": root, "capabilities": {}})
        client.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        client.request("workspace/symbol", {"query": ""})
        before = client.status("VmRSS")
        size = 30 << 20
        line = 'PLAY "menu"\nStart()\n; a comment line of the document, as scripts hold them\n'
        text = (line * (size // len(line) + 1))[:size]
        client.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
            "textDocument": {"uri": root + "/big.sc", "languageId": "kobril", "version": 1,
                             "text": text}}})
        client.request("textDocument/documentSymbol", {"textDocument": {"uri": root + "/big.sc"}})
        peak = client.status("VmHWM")
        held = client.status("VmRSS")
        client.request("shutdown", None)
        client.send({"jsonrpc": "2.0", "method": "exit", "params": None})
        client.process.wait()
    for count, times in seconds.items():
        print(f"didChangeWatchedFiles of {count:,} changes, to the next answer: median "
              f"{statistics.median(times) * 1000:.0f} ms of {len(times)} (target: under 1 s, "
              f"linear)")
    print(f"a 30 MB document opened: peak {(peak - before) / size:.1f} times its size beyond "
          f"the {before / 1e6:.0f} MB held before, then {(held - before) / size:.1f} times held "
          f"(target: a few times)")


if __name__ == "__main__":
    main()
