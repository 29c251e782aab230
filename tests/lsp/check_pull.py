#!/usr/bin/env python3
"""Pull diagnostics by a raw client over a generated application of 3,000 scripts.

Usage: check_pull.py KOBRIL WORK_DIR

A client that offers textDocument/diagnostic asks for one script's diagnostics and for the
whole application's, in partial results, then again with the result ids it holds (every file
unchanged); after an edit it is asked to pull again and the edited script's report is new.
Nothing is pushed to it. Prints how long the whole application's report takes.
"""
import json
import os
import subprocess
import sys
import threading
import time
import queue

kobril, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
here = os.path.dirname(os.path.abspath(__file__))
failures = 0


def check(ok, what, got=None):
    global failures
    if not ok:
        failures += 1
        print(f"FAIL: {what}: {got!r}"[:2000])
    else:
        print(f"ok: {what}")


app = os.path.join(work, "app")
subprocess.run([sys.executable, os.path.join(here, "generate_app.py"), "3000", app], check=True,
               stdout=subprocess.DEVNULL)
server = subprocess.Popen([kobril, "lsp"], cwd=app, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
incoming = queue.Queue()


def read():
    out = server.stdout
    while True:
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            byte = out.read(1)
            if not byte:
                incoming.put(None)
                return
            header += byte
        length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
        incoming.put(json.loads(out.read(length)))


threading.Thread(target=read, daemon=True).start()
seen = []  # every message but the answers
pushed = []  # every publishDiagnostics


def keep(message):
    seen.append(message)
    if message.get("method") == "textDocument/publishDiagnostics":
        pushed.append(message)
next_id = 0


def send(message):
    body = json.dumps(message).encode()
    server.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    server.stdin.flush()


def request(method, params):
    global next_id
    next_id += 1
    send({"jsonrpc": "2.0", "id": next_id, "method": method, "params": params})
    while True:
        message = incoming.get(timeout=120)
        if message is None:
            return None
        if message.get("id") == next_id and "method" not in message:
            return message
        keep(message)


def uri(name):
    return "file://" + os.path.join(app, name)


answer = request("initialize", {
    "rootUri": "file://" + app,
    "initializationOptions": {"firstScript": "main", "scriptsFile": "extra.lst"},
    "capabilities": {"textDocument": {"diagnostic": {}},
                     "workspace": {"diagnostics": {"refreshSupport": True}}}})
provider = answer["result"]["capabilities"].get("diagnosticProvider", {})
check(provider.get("workspaceDiagnostics") is True, "pull diagnostics offered", provider)
send({"jsonrpc": "2.0", "method": "initialized", "params": {}})

one = request("textDocument/diagnostic", {"textDocument": {"uri": uri("batch01.sc")}})["result"]
messages = sorted(d["message"] for d in one.get("items", []))
check(one["kind"] == "full" and messages == ["problems with play expression",
                                             "procedure Gone() is defined nowhere"],
      "a script's diagnostics, its calls resolved through the additional scripts file", one)

started = time.perf_counter()
whole = request("workspace/diagnostic", {"previousResultIds": [], "partialResultToken": "w"})
took = time.perf_counter() - started
partial = [m for m in seen if m.get("method") == "$/progress" and m["params"]["token"] == "w"]
reports = [r for m in partial for r in m["params"]["value"]["items"]]
print(f"time: workspace/diagnostic of 3,000 scripts, {len(reports)} reports in "
      f"{len(partial)} partial results: {took * 1000:.0f} ms")
check(whole["result"]["items"] == [], "the answer itself is empty after partial results", whole)
files = {r["uri"].rsplit("/", 1)[1] for r in reports}
check({"batch01.sc", "batch30.sc", "menu0007.sc"} <= files and "menu0001.sc" not in files,
      "the files with diagnostics reported, those without left out", sorted(files)[:10])
check(all(r["kind"] == "full" and r["items"] for r in reports), "each report full", reports[:2])

held = [{"uri": r["uri"], "value": r["resultId"]} for r in reports]
again = request("workspace/diagnostic", {"previousResultIds": held})["result"]["items"]
check(len(again) == len(reports) and all(r["kind"] == "unchanged" for r in again),
      "asked again with the ids held: every file unchanged", again[:2])

# An edit: the server asks the client to pull again; the edited script's report is new.
seen.clear()
send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
      "params": {"textDocument": {"uri": uri("batch01.sc"), "languageId": "kobril",
                                  "version": 1, "text": "Lib01Proc01(1)\n"}}})
edited = request("textDocument/diagnostic", {"textDocument": {"uri": uri("batch01.sc")},
                                             "previousResultId": one["resultId"]})["result"]
check(edited["kind"] == "full" and edited["items"] == [], "the edited script's report is new",
      edited)
deadline = time.time() + 10
while not any(m.get("method") == "workspace/diagnostic/refresh" for m in seen) and \
        time.time() < deadline:
    try:
        message = incoming.get(timeout=1)
        if message is not None:
            keep(message)
    except queue.Empty:
        pass
refresh = [m for m in seen if m.get("method") == "workspace/diagnostic/refresh"]
check(len(refresh) >= 1, "the server asks the client to pull again after the edit", seen[:3])
for m in refresh:
    send({"jsonrpc": "2.0", "id": m["id"], "result": None})
request("shutdown", None)
send({"jsonrpc": "2.0", "method": "exit"})
server.wait(timeout=30)
check(not pushed, "nothing pushed to a client that pulls", pushed[:1])
check(server.returncode == 0, "shutdown then exit: status 0", server.returncode)
sys.exit(1 if failures else 0)
