// Differential check of the JSON-LD to RDF table against the reference JSON-LD processor
// (npm jsonld) and of the canonicalization table against npm rdf-canonize. Test-only: the
// packages live in the git-ignored .test-node folder that scripts/setup.sh fills.
//
//   node oracle.mjs NODE_MODULES TESTDATA_DIR SCHEMA_ORG_CONTEXT_HEADER CREDENTIALS_DIR SECURITY_DIR DID_DIR [--write]
//
// The *_DIR folders hold the files of the credentials, security and DID context packages
// the build embeds (their npm packages' own paths).
//
// The tables (to_rdf_cases.json, rdfc_cases.json) hold the inputs; their *_expected.json
// companions hold the canonical N-Quads by case name, which must equal the reference's.
// --write fills the companions from the reference instead (when cases are added).
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';

const [modules, dir, contextHeader, credentialsDir, securityDir, didDir, mode] = process.argv.slice(2);
const read = (f) => JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8'));
const require = createRequire(path.join(path.resolve(modules), 'x.js'));
const jsonld = require('jsonld');
const canonize = require('rdf-canonize');

// The built-in schema.org context, read from the program's own source so both sides agree.
const header = fs.readFileSync(contextHeader, 'utf8');
const schemaOrg = JSON.parse(header.slice(header.indexOf('R"(') + 3, header.lastIndexOf(')"')));
const packaged = {
  'https://www.w3.org/2018/credentials/v1': [credentialsDir, 'contexts/v1.jsonld'],
  'https://www.w3.org/ns/credentials/v2': [credentialsDir, 'contexts/v2.jsonld'],
  'https://www.w3.org/ns/credentials/undefined-terms/v2': [credentialsDir, 'contexts/undefined-terms-v2.jsonld'],
  'https://w3id.org/security/v1': [securityDir, 'contexts/security-v1.jsonld'],
  'https://w3id.org/security/v2': [securityDir, 'contexts/security-v2.jsonld'],
  'https://www.w3.org/ns/did/v1': [didDir, 'contexts/did-v1.jsonld'],
};
const documentLoader = async (url) => {
  if (/^https?:\/\/(www\.)?schema\.org\/?$/i.test(url)) return {contextUrl: null, document: schemaOrg, documentUrl: url};
  if (packaged[url]) {
    const document = JSON.parse(fs.readFileSync(path.join(...packaged[url]), 'utf8'));
    return {contextUrl: null, document, documentUrl: url};
  }
  throw new Error(`no network in the oracle: ${url}`);
};

async function canonical(nquads) {
  const dataset = canonize.NQuads.parse(nquads);
  return canonize.canonize(dataset, {algorithm: 'RDFC-1.0', maxDeepIterations: 100000});
}

let failures = 0;
const check = (table, name, want, got) => {
  if (mode === '--write') return;
  if (want !== got) {
    failures++;
    console.error(`MISMATCH ${table}: ${name}\n--- table\n${want}--- reference\n${got}`);
  }
};

const cases = read('to_rdf_cases.json'), rdfc = read('rdfc_cases.json');
const expected = mode === '--write' ? {} : read('to_rdf_expected.json');
const rdfcExpected = mode === '--write' ? {} : read('rdfc_expected.json');
for (const c of cases) {
  const nq = await jsonld.toRDF(c.input, {format: 'application/n-quads', base: c.base ?? null, documentLoader});
  const got = await canonical(nq);
  check('jsonld', c.name, expected[c.name], got);
  expected[c.name] = got;
}
for (const c of rdfc) {
  const got = await canonical(c.input);
  check('rdfc', c.name, rdfcExpected[c.name], got);
  rdfcExpected[c.name] = got;
}
if (mode === '--write') {
  fs.writeFileSync(path.join(dir, 'to_rdf_expected.json'), JSON.stringify(expected, null, 1) + '\n');
  fs.writeFileSync(path.join(dir, 'rdfc_expected.json'), JSON.stringify(rdfcExpected, null, 1) + '\n');
}
const total = cases.length + rdfc.length;
console.log(`${total - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
