#!/usr/bin/env python3
"""Times the code lens of a 2,000-line script and workspace/symbol over a generated application.

Usage: bench/lsp_lens_bench.py KOBRIL APP_DIR [--rounds N] [--unwatched]

Starts `kobril lsp` over APP_DIR (a folder bench/generate wrote), waits for the first index,
opens one of its libraries grown to 2,000 lines (its procedures again under other names, so
that it defines about ten times as many), and times textDocument/codeLens on it; then
workspace/symbol for queries of every kind (empty, one letter, a prefix, a subsequence, a word
that matches nothing). Prints the median and the slowest of each beside its target (20 ms).
"""
import argparse
import gc
import os
import re
import statistics
import time
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_bench import Client  # noqa: E402

TARGET_MS = 20


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def main():
    # The collector's passes over the answers kept would be timed as the server's.
    gc.disable()
    parser = argparse.ArgumentParser()
    parser.add_argument("kobril")
    parser.add_argument("app")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--unwatched", action="store_true")
    args = parser.parse_args()
    app = os.path.abspath(args.app)
    client = Client([os.path.abspath(args.kobril), "lsp"], app)
    # As an editor that watches files: one that does not has every file's times read before
    # each answer, which is the same for every request and timed apart (--unwatched).
    capabilities = {} if args.unwatched else {
        "workspace": {"didChangeWatchedFiles": {"dynamicRegistration": True}}}
    client.request("initialize", {"rootUri": "file://" + app, "capabilities": capabilities})
    client.notify("initialized", {})
    _, first = client.request("workspace/symbol", {"query": "zzzzzz"})
    print(f"first index: {first:.2f} s")

    # A library grown to 2,000 lines: its procedures again under other names.
    libraries = sorted(f for f in os.listdir(app) if re.match(r"(?i)lib\d+\.sc$", f))
    name = libraries[len(libraries) // 2]
    with open(os.path.join(app, name), "rb") as f:
        text = f.read().decode("cp437").replace("\r\n", "\n")
    lines = text.rstrip("\n").split("\n")
    grown = list(lines)
    copy = 0
    while len(grown) < 2000:
        copy += 1
        grown += [re.sub(r"(?i)^(\s*proc\s+)(\w+)", lambda m: f"{m.group(1)}{m.group(2)}X{copy}", line)
                  for line in lines]
    grown = grown[:2000]
    uri = "file://" + os.path.join(app, name)
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "kobril", "version": 1, "text": "\n".join(grown) + "\n"}})
    document = {"textDocument": {"uri": uri}}
    lenses, _ = client.request("textDocument/codeLens", document)  # the model with the edit
    # The diagnostics of the new model go out after that answer: let them.
    time.sleep(3)
    seconds = [client.request("textDocument/codeLens", document)[1] for _ in range(args.rounds)]
    procs = sum(1 for line in grown if re.match(r"(?i)^\s*proc\s", line))
    print(f"code lens of a {len(grown)}-line script ({procs} PROC lines, {len(lenses)} lenses): "
          f"median {ms(statistics.median(seconds))}, slowest {ms(max(seconds))} "
          f"(target {TARGET_MS} ms)")

    slowest = 0.0
    for query in ["", "a", "e", "L0", "Fmt", "cstm", "lsave", "l13sv", "mnu", "zzzz"]:
        times = []
        found = 0
        for _ in range(args.rounds):
            result, took = client.request("workspace/symbol", {"query": query})
            times.append(took)
            found = len(result)
        slowest = max(slowest, max(times))
        print(f"workspace/symbol {query!r:8} ({found:4} found): median "
              f"{ms(statistics.median(times))}, slowest {ms(max(times))}")
    print(f"workspace/symbol slowest of all: {ms(slowest)} (target {TARGET_MS} ms)")
    client.request("shutdown", None)
    client.notify("exit", None)


if __name__ == "__main__":
    main()
