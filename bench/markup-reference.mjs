// The npm streaming parser of SYNTAX (microdata-rdf-streaming-parser or rdfa-streaming-parser,
// from .test-node) reading PAGE with base IRI BASE, its statements written to standard output
// as N-Triples.
import fs from 'node:fs';
import {createRequire} from 'node:module';
const [modules, syntax, page, base] = process.argv.slice(2);
const require = createRequire(`${modules}/x.js`);
const parser = syntax === 'rdfa'
  ? new (require('rdfa-streaming-parser').RdfaParser)({baseIRI: base, contentType: 'text/html'})
  : new (require('microdata-rdf-streaming-parser').MicrodataRdfParser)({baseIRI: base});
const escape = (s) => s.replace(/[\\"\n\r]/g, (c) => ({'\\': '\\\\', '"': '\\"', '\n': '\\n', '\r': '\\r'})[c]);
const term = (t) => {
  if (t.termType === 'NamedNode') return `<${t.value}>`;
  if (t.termType === 'BlankNode') return `_:${t.value}`;
  const value = `"${escape(t.value)}"`;
  if (t.language) return `${value}@${t.language}`;
  if (t.datatype.value === 'http://www.w3.org/2001/XMLSchema#string') return value;
  return `${value}^^<${t.datatype.value}>`;
};
let buffered = [];
const out = fs.createWriteStream(null, {fd: 1});
parser.on('data', (q) => {
  buffered.push(`${term(q.subject)} ${term(q.predicate)} ${term(q.object)} .\n`);
  if (buffered.length >= 4096) {
    out.write(buffered.join(''));
    buffered = [];
  }
});
parser.on('error', (e) => {
  console.error(e.message);
  process.exitCode = 1;
});
parser.on('end', () => out.end(buffered.join('')));
fs.createReadStream(page, {encoding: 'utf8'}).pipe(parser);
