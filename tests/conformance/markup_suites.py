#!/usr/bin/python3
"""Runs a W3C suite of HTML markup (RDFa 1.1 in HTML5, Microdata to RDF) against the real
local service and compares the failures with the suite's list of known ones.

The service is started on 127.0.0.1; each test's page is exported as N-Triples with the
test's URL as the base. An RDFa test passes when its SPARQL ASK query gives the expected
answer (rdflib evaluates it); a Microdata test when the graph is isomorphic to the expected
one, or, for a page in error, when validating it gives an ERROR. The run fails on a failure that is not listed, and on a listed test that passes, so
that the list only shrinks.

    markup_suites.py --suite rdfa|microdata --suites W3C_DIR --service BINARY --known FILE
"""

import argparse
import concurrent.futures
import http.client
import json
import os
import re
import subprocess
import sys
import uuid

try:
    import rdflib
    import rdflib.compare
except ImportError:
    print("markup_suites: rdflib is missing (install python3-rdflib: scripts/setup.sh)", file=sys.stderr)
    sys.exit(2)


def fail(message):
    print(f"markup_suites: {message}", file=sys.stderr)
    sys.exit(2)


class Service:
    """kelvane-local-service on a free port of 127.0.0.1, for the length of a `with`."""

    def __init__(self, binary):
        self.process = subprocess.Popen([binary, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        match = re.fullmatch(r"listening on http://127\.0\.0\.1:(\d+)", line)
        if not match:
            self.process.kill()
            fail(f"the service did not start (it printed {line!r})")
        self.port = int(match.group(1))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()

    def post(self, route, page, base, fields=()):
        """The answer's text of a document route, or raises RuntimeError with the answer."""
        boundary = uuid.uuid4().hex
        parts = [("baseUrl", None, base.encode())]
        parts += [(name, None, value.encode()) for name, value in fields]
        parts.append(("sourceFile", "page.html", page))
        body = b""
        for name, filename, content in parts:
            body += f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"".encode()
            if filename:
                body += f"; filename=\"{filename}\"\r\nContent-Type: text/html".encode()
            body += b"\r\n\r\n" + content + b"\r\n"
        body += f"--{boundary}--\r\n".encode()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("POST", route, body,
                               {"Content-Type": f"multipart/form-data; boundary={boundary}"})
            answer = connection.getresponse()
            text = answer.read().decode("utf-8", "replace")
        finally:
            connection.close()
        if answer.status != 200:
            raise RuntimeError(f"HTTP {answer.status}: {text.strip()}")
        return text


def read_graph(text):
    graph = rdflib.Graph()
    graph.parse(data=text, format="nt")
    return graph


def ask_query(text):
    """The ASK query as rdflib reads it. Its SPARQL parser misreads an object list whose
    item after `[...]` or `(...)` follows a comma ("[ ... ], [ ... ]" as one node), so such a
    list is written as one pattern per object, repeating the predicate."""
    out, depth, tokens, i = [], 0, [], 0
    brace = text.find("{")
    if brace < 0:
        return text
    out.append(text[: brace + 1])
    i = brace + 1
    while i < len(text):
        c = text[i]
        if c in "<\"'":
            end = text.index(">" if c == "<" else c, i + 1) + 1
            if depth == 0:
                tokens.append(text[i:end])
            out.append(text[i:end])
            i = end
            continue
        if c in "[(":
            if depth == 0:
                tokens.append(c)
            depth += 1
        elif c in "])":
            depth -= 1
        elif depth == 0 and c == ",":
            previous = "".join(out).rstrip()[-1:]
            if previous in "])" and len(tokens) >= 2:
                out.append(" ; " + tokens[1])
                i += 1
                continue
        elif depth == 0 and c == ";":
            tokens = tokens[:1]
        elif depth == 0 and c == ".":
            tokens = []
        elif depth == 0 and not c.isspace() and c != "}":
            end = i
            while end < len(text) and not text[end].isspace() and text[end] not in "[](),;.\"'<":
                end += 1
            tokens.append(text[i:end])
            out.append(text[i:end])
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def load_suite(name, root):
    folder = os.path.join(root, name)
    manifest_path = os.path.join(folder, "manifest.json")
    if not os.path.isfile(manifest_path):
        fail(f"the {name} suite is missing: no {manifest_path} (the shared folder of W3C suites "
             "belongs beside the checkout, as ../shared/conformance/w3c)")
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    # The registries other than the W3C default one, by URL, as JSON text.
    registries = {}
    for url, path in manifest.get("registries", {}).items():
        if url != manifest.get("default_registry"):
            with open(os.path.join(folder, path), encoding="utf-8") as f:
                registries[url] = f.read()
    return folder, manifest["entries"], registries


def test_id(entry):
    return entry["id"].lstrip("#").removeprefix("test")


def negative(entry):
    return entry.get("type") == "TestMicrodataNegativeSyntax"


def export(service, folder, entry, registries):
    """The test's page exported by the service as N-Triples text; for a test of a page in
    error, the validation messages (JSON). A Microdata test read with a registry other than
    the service's own (the W3C default) sends it along."""
    with open(os.path.join(folder, entry["input"]), "rb") as f:
        page = f.read()
    fields = []
    if entry.get("registry") in registries:
        fields.append(("microdataRegistry", registries[entry["registry"]]))
    if negative(entry):
        return service.post("/v1/document.validate", page, entry["base"], fields)
    return service.post("/v1/document.export", page, entry["base"], fields + [("format", "ntriples")])


# The RDFa tests judged by isomorphism alone.
BY_ISOMORPHISM = []


def judge_rdfa(folder, entry, text):
    """(passed, isomorphic, note) of one RDFa test."""
    graph = read_graph(text)
    with open(os.path.join(folder, entry["query"]), encoding="utf-8") as f:
        query = ask_query(f.read())
    answer = bool(graph.query(query, base=entry["query_base"]).askAnswer)
    with open(os.path.join(folder, entry["expect"]), encoding="utf-8") as f:
        expected = read_graph(f.read())
    isomorphic = rdflib.compare.isomorphic(graph, expected)
    if bool(expected.query(query, base=entry["query_base"]).askAnswer) != entry["expected"]:
        # rdflib misjudges the suite's own expected graph (it tells "x" from "x"^^xsd:string,
        # and misses some xsd:dateTime values in "Z"): isomorphism with that graph decides.
        BY_ISOMORPHISM.append(test_id(entry))
        return isomorphic, isomorphic, "" if isomorphic else "graph differs (rdflib cannot judge its ASK query)"
    passed = answer == entry["expected"]
    return passed, isomorphic, "" if passed else f"ASK gave {str(answer).lower()}"


def judge_microdata(folder, entry, text):
    if negative(entry):
        passed = any(m["info"].get("severity") == "ERROR" for m in json.loads(text).get("data", []))
        return passed, passed, "" if passed else "no error reported"
    graph = read_graph(text)
    with open(os.path.join(folder, entry["expect"]), encoding="utf-8") as f:
        isomorphic = rdflib.compare.isomorphic(graph, read_graph(f.read()))
    return isomorphic, isomorphic, "" if isomorphic else "graph differs"


def read_known(path):
    known = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                known.add(line)
    return known


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--suite", required=True, choices=["rdfa", "microdata"])
    parser.add_argument("--suites", required=True, help="the folder of the W3C suites")
    parser.add_argument("--service", required=True, help="kelvane-local-service")
    parser.add_argument("--known", required=True, help="the ids expected to fail, one a line")
    args = parser.parse_args()

    folder, entries, registries = load_suite(args.suite, args.suites)
    judge = judge_rdfa if args.suite == "rdfa" else judge_microdata
    known = read_known(args.known)

    def fetch(entry):
        try:
            return export(service, folder, entry, registries)
        except Exception as e:  # a failed request fails this test only
            return e

    # The requests go out in parallel; rdflib's parsers are not safe across threads, so the
    # answers are judged one after another.
    with Service(args.service) as service:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            answers = list(pool.map(fetch, entries))
    results = []
    for entry, answer in zip(entries, answers):
        try:
            if isinstance(answer, Exception):
                raise answer
            results.append(judge(folder, entry, answer))
        except Exception as e:  # a broken answer fails this test only
            first = str(e).splitlines()[0] if str(e) else ""
            results.append((False, False, f"{type(e).__name__}: {first}"))

    failed, isomorphic = [], 0
    lite_total = lite_passed = 0
    for entry, (passed, iso, note) in zip(entries, results):
        isomorphic += iso
        if entry.get("lite"):
            lite_total += 1
            lite_passed += passed
        if not passed:
            failed.append(test_id(entry))
            print(f"FAIL {test_id(entry)}: {note}{' (graph isomorphic)' if iso else ''}")
    total = len(entries)
    print(f"{args.suite}: {total - len(failed)}/{total} passed, {isomorphic}/{total} graphs isomorphic "
          "to the expected ones")
    if BY_ISOMORPHISM:
        print(f"judged by isomorphism (rdflib's ASK misjudges the expected graph): {' '.join(BY_ISOMORPHISM)}")
    if lite_total:
        print(f"{args.suite}, tests with RDFa Lite attributes only: {lite_passed}/{lite_total} passed")

    ids = {test_id(e) for e in entries}
    new = [t for t in failed if t not in known]
    fixed = sorted(t for t in known - set(failed) if t in ids)
    stale = sorted(known - ids)
    status = 0
    if new:
        print(f"new failures (not in {os.path.basename(args.known)}): {' '.join(new)}")
        status = 1
    if fixed:
        print(f"listed as failing but passed (take them off {os.path.basename(args.known)}): {' '.join(fixed)}")
        status = 1
    if stale:
        print(f"listed ids that the suite has not: {' '.join(stale)}")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
