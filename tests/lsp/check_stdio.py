#!/usr/bin/env python3
"""The language server as a process: what a client writes, good and bad, and how it ends.

Usage: check_stdio.py KOBRIL APP_DIR

Standard output must hold protocol messages and nothing else, each bad message must be
answered or said on standard error, and the exit status must follow shutdown and exit.
"""
import json
import os
import subprocess
import sys

kobril, app = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = 0


def check(ok, what, got=None):
    global failures
    if not ok:
        failures += 1
        print(f"FAIL: {what}: {got!r}")
    else:
        print(f"ok: {what}")


def frame(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def messages(out):
    """Every framed message of out; fails the check if anything else is there."""
    found = []
    while out:
        header, sep, rest = out.partition(b"\r\n\r\n")
        if not sep or not header.startswith(b"Content-Length: "):
            check(False, "standard output holds only framed messages", out[:80])
            return found
        length = int(header[len(b"Content-Length: "):])
        found.append(json.loads(rest[:length]))
        out = rest[length:]
    return found


def run(data, args=("lsp",)):
    done = subprocess.run([kobril, *args], input=data, capture_output=True, cwd=app, timeout=60)
    return done.returncode, messages(done.stdout), done.stderr.decode(errors="replace")


initialize = frame({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                    "params": {"rootUri": "file://" + app, "capabilities": {}}})
bad = (b"Content-Type: nothing\r\n\r\n"                          # no length: dropped
       + frame(b"{not json")                                      # parse error
       + frame({"jsonrpc": "2.0", "id": 2, "method": "no/such"})  # method not found
       + frame({"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover",
                "params": {"textDocument": {"uri": 5}}})          # wrong type
       + frame({"jsonrpc": "2.0", "id": 4, "method": "workspace/symbol",
                "params": {"query": "helper"}}))
end = (frame({"jsonrpc": "2.0", "id": 5, "method": "shutdown"})
       + frame({"jsonrpc": "2.0", "method": "exit"}))

status, got, err = run(initialize + bad + end)
answers = {m["id"]: m for m in got if "id" in m}
check(status == 0, "shutdown then exit: status 0", status)
check("capabilities" in answers.get(1, {}).get("result", {}), "initialize answered", answers.get(1))
check(answers.get(None, {}).get("error", {}).get("code") == -32700, "bad JSON: parse error",
      answers.get(None))
check(answers.get(2, {}).get("error", {}).get("code") == -32601, "unknown method: method not found",
      answers.get(2))
check(answers.get(3, {}).get("error", {}).get("code") == -32602, "wrong type: invalid params",
      answers.get(3))
check([s["name"] for s in answers.get(4, {}).get("result", [])] == ["Helper"],
      "the server goes on after bad messages", answers.get(4))
check("result" in answers.get(5, {}) and answers[5]["result"] is None, "shutdown answered",
      answers.get(5))
check("no Content-Length header" in err, "a dropped message is said on standard error", err)

# Hostile input: junk that looks like headers is one line on standard error however long, a
# message nested 200,000 deep is refused with an answer, and the server goes on.
junk = b"Content-Length" * (10 * 1024 * 1024 // 14)
nested = (b'{"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":'
          + b"[" * 200000 + b"]" * 200000 + b"}")
status, got, err = run(frame(nested) + junk + initialize + frame(nested) + bad + end)
answers = {}
for m in got:
    answers.setdefault(m.get("id"), []).append(m)
check(status == 0, "hostile input: shutdown then exit, status 0", status)
check([m.get("error", {}).get("code") for m in answers.get(7, [])] == [-32600, -32600],
      "a message nested 200,000 deep is refused, before and after initialize", answers.get(7))
check(len(err.splitlines()) <= 8, "10 MB of junk headers: a few lines on standard error",
      err.splitlines()[:12])
check(err.count("header block too long") == 1, "the junk is said once", err[:400])
check([s["name"] for s in answers.get(4, [{}])[0].get("result", [])] == ["Helper"],
      "the server answers after the junk", answers.get(4))

status, got, _ = run(initialize)
check(status == 1, "end of input without shutdown: status 1", status)
status, got, _ = run(initialize + frame({"jsonrpc": "2.0", "method": "exit"}))
check(status == 1, "exit without shutdown: status 1", status)
status, got, _ = run(b"")
check(status == 1 and got == [], "no input at all: nothing written", (status, got))

# The command line: lsp wherever it stands among the options, a run's options that say what the
# application is, and a refusal of every other, before anything is served.
served = initialize + end
for args in (["--jobs=2", "lsp"], ["lsp", "--all"], ["-C", ".", "lsp", "main", "extra"],
             ["lsp", "--scripts-file=extra", "--full-names", "-j", "1"]):
    status, got, err = run(served, args)
    check(status == 0 and any(m.get("id") == 1 and "result" in m for m in got),
          "served with " + " ".join(args), (status, err))
for args, option in ((["lsp", "--format=json"], "--format"), (["lsp", "--callers=x"], "--callers"),
                     (["lsp", "-o", "out"], "-o"), (["--focus=x", "lsp"], "--focus"),
                     (["lsp", "--width=80"], "--width")):
    status, got, err = run(served, args)
    check(status == 2 and got == [] and f"lsp does not take {option}" in err,
          "refused: " + " ".join(args), (status, err))
status, got, err = run(served, ["lsp", "main", "80"])
check(status == 2 and got == [] and "not 80" in err, "refused: a width after lsp", (status, err))

sys.exit(1 if failures else 0)
