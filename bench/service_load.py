#!/usr/bin/env python3
# Drives kelvane-local-service for bench/service-load.sh:
#   python3 bench/service_load.py SERVICE_BINARY WORK_DIR [SOAK_SECONDS] [-- SERVICE_ARGS...]
# 1. A burst of 200 mixed uploads (1 KB to 20 MB, log-uniform, N-Triples, JSON-LD and HTML,
#    validate and process), 32 at a time, beside 64 slow connections that send a byte a
#    second: total time, uploads a second, the slowest answer to a small upload (under 100 KB),
#    answers that were not 200, and the service's peak resident memory.
# 2. With SOAK_SECONDS: bursts of 20 uploads every 10 s beside the slow clients for that
#    long, the service's resident memory and open descriptors sampled between bursts; prints
#    the first and last samples and a few along the way.
import json, math, os, random, socket, subprocess, sys, threading, time

args = sys.argv[1:]
extra = args[args.index("--") + 1:] if "--" in args else []
args = args[:args.index("--")] if "--" in args else args
binary, work = args[0], args[1]
soak = int(args[2]) if len(args) > 2 else 0
random.seed(7)

def ntriples(n):
    return "".join(f'<https://e.test/n{i}> <http://schema.org/name> "The name of node {i}" .\n' for i in range(n))

def jsonld(n):
    items = [{"@type": "Event", "@id": f"https://e.test/e{i}", "name": f"Event {i}", "startDate": "2025-01-01",
              "location": {"@type": "Place", "name": f"P{i}"}} for i in range(n)]
    return json.dumps({"@context": "https://schema.org", "@graph": items})

def html(n):
    blocks = "".join('<script type="application/ld+json">{"@context":"https://schema.org","@type":"Product",'
                     f'"name":"Kettle {i}","sku":"K{i}"}}</script><p>paragraph {i}</p>\n' for i in range(n))
    return f"<!doctype html><html><body>{blocks}</body></html>"

# name, bytes of one item
KINDS = [("nt", ntriples, 60), ("jsonld", jsonld, 150), ("html", html, 130)]
uploads = []
for i in range(200):
    size = int(math.exp(random.uniform(math.log(1000), math.log(20e6))))
    ext, make, per = KINDS[i % 3]
    path = os.path.join(work, f"doc{i}.{ext}")
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write(make(max(1, size // per)))
    uploads.append((path, "/v1/document.validate" if i % 2 else "/v1/document.process"))

def start_service():
    p = subprocess.Popen([binary, "--port", "0", "--quiet"] + extra, stdout=subprocess.PIPE)
    line = p.stdout.readline().decode()
    return p, int(line.rsplit(":", 1)[1])

def post(port, path, route):
    body = open(path, "rb").read()
    b = b"bench-boundary"
    form = (b"--" + b + b'\r\nContent-Disposition: form-data; name="sourceFile"; filename="' +
            os.path.basename(path).encode() + b'"\r\n\r\n' + body + b"\r\n--" + b + b"--\r\n")
    head = (f"POST {route} HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n"
            f"Content-Type: multipart/form-data; boundary={b.decode()}\r\nContent-Length: {len(form)}\r\n\r\n")
    start = time.perf_counter()
    status = 0
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=60)
        s.sendall(head.encode() + form)
        first = s.recv(64)
        status = int(first.split()[1]) if first.startswith(b"HTTP/1.1") else 0
        while s.recv(1 << 20):
            pass
        s.close()
    except Exception as e:
        print(f"{os.path.basename(path)} ({len(body)} bytes): {e!r} after {time.perf_counter() - start:.1f} s",
              file=sys.stderr)
        status = 0
    return status, time.perf_counter() - start, len(body)

def slow_clients(port, n, stop):
    socks = []
    for _ in range(n):
        try:
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"POST /v1/document.validate HTTP/1.1\r\nHost: bench\r\n")
            socks.append(s)
        except OSError:
            pass
    while not stop.wait(1):
        for s in list(socks):
            try:
                s.send(b"X")
            except OSError:
                socks.remove(s)
                try:
                    s2 = socket.create_connection(("127.0.0.1", port))
                    s2.sendall(b"POST /v1/document.validate HTTP/1.1\r\nHost: bench\r\n")
                    socks.append(s2)
                except OSError:
                    pass
    for s in socks:
        s.close()

def proc_figures(pid):
    rss = hwm = 0
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1]) * 1024
        if line.startswith("VmHWM:"):
            hwm = int(line.split()[1]) * 1024
    return rss, hwm, len(os.listdir(f"/proc/{pid}/fd"))

def burst(port, jobs):
    results = [None] * len(jobs)
    queue = list(range(len(jobs)))
    lock = threading.Lock()
    def worker():
        while True:
            with lock:
                if not queue:
                    return
                i = queue.pop()
            results[i] = post(port, *jobs[i])
    threads = [threading.Thread(target=worker) for _ in range(32)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results, time.perf_counter() - start

p, port = start_service()
stop = threading.Event()
slow = threading.Thread(target=slow_clients, args=(port, int(os.environ.get("SLOW", "64")), stop))
slow.start()
results, total = burst(port, uploads)
rss, hwm, fds = proc_figures(p.pid)
small = [t for status, t, size in results if size < 100_000]
failed = {}
for status, _, _ in results:
    if status != 200:
        failed[status] = failed.get(status, 0) + 1
print(f"burst: {len(results)} uploads ({sum(s for _, _, s in results) / 1e6:.0f} MB) in {total:.1f} s, "
      f"{len(results) / total:.1f} uploads/s; slowest small upload {max(small):.2f} s ({len(small)} small); "
      f"not 200: {failed or 'none'}; peak RSS {hwm / 2**20:.0f} MiB")
if soak:
    samples = []
    end = time.time() + soak
    while time.time() < end:
        jobs = random.sample(uploads, 20)
        burst(port, jobs)
        time.sleep(10)
        samples.append(proc_figures(p.pid))  # between bursts: what the service keeps
    first, last = samples[0], samples[-1]
    trail = " ".join(f"{s[0] / 2**20:.0f}" for s in samples[::max(1, len(samples) // 10)])
    print(f"soak {soak} s: RSS {first[0] / 2**20:.0f} -> {last[0] / 2**20:.0f} MiB (along the way: {trail}), "
          f"open descriptors {first[2]} -> {last[2]} ({len(samples)} samples)")
stop.set()
slow.join()
p.terminate()
p.wait()
