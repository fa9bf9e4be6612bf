#!/usr/bin/env python3
# Drives `kelvane mcp` for bench/mcp.sh: python3 bench/mcp_bench.py KELVANE SERVICE_URL DOCUMENT
# SERVICE_URL is a stand-in service that holds each answer back 200 ms (stub_service PORT_FILE 200).
import json, subprocess, sys, threading, time

kelvane, url, doc = sys.argv[1:]
p = subprocess.Popen([kelvane, "mcp", "--api-server", url], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

def send(lines):
    p.stdin.write("".join(json.dumps(m) + "\n" for m in lines).encode())
    p.stdin.flush()

def read(n):
    out = []
    for _ in range(n):
        line = p.stdout.readline()
        if not line:
            sys.exit("server ended early")
        out.append(json.loads(line))
    return out

send([{"jsonrpc": "2.0", "id": 0, "method": "initialize",
       "params": {"protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}},
      {"jsonrpc": "2.0", "method": "notifications/initialized"}])
read(1)
call = lambda i: {"jsonrpc": "2.0", "id": i, "method": "tools/call",
                  "params": {"name": "validate_structured_data", "arguments": {"input_path": doc}}}

def timed_calls(n, first_id):
    start = time.perf_counter()
    send([call(first_id + i) for i in range(n)])
    answers = read(n)
    elapsed = time.perf_counter() - start
    bad = [a for a in answers if "result" not in a or a["result"].get("isError")]
    if bad:
        sys.exit(f"failed call: {bad[0]}")
    return elapsed

timed_calls(1, 1)  # warm-up: first connection, lazily built client
one = min(timed_calls(1, 10 + i) for i in range(5))
twenty = min(timed_calls(20, 100 + 20 * i) for i in range(3))
print(f"validate, 200 ms service: one call {one*1000:.0f} ms, twenty at once {twenty*1000:.0f} ms, "
      f"ratio {twenty/one:.2f} (goal: under 2)")

n = 10000
start = time.perf_counter()
# Written from another thread: the answers must be read while the requests still go out,
# or both pipes fill up.
writer = threading.Thread(target=send, args=([{"jsonrpc": "2.0", "id": 100000 + i, "method": "ping"} for i in range(n)],))
writer.start()
read(n)
writer.join()
elapsed = time.perf_counter() - start
print(f"ping burst: {n} pings in {elapsed*1000:.0f} ms, {n/elapsed:,.0f} per second")
p.stdin.close()
sys.exit(p.wait())
