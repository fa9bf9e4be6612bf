// Drives `kelvane mcp` with the official MCP TypeScript SDK client (installed by
// scripts/setup.sh), so that a real client, not only our own tests, accepts every answer.
// A small local HTTP service stands in for the remote one.
//   node sdk_client.cjs SDK_DIR KELVANE_BINARY
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const [sdkDir, binary] = process.argv.slice(2);
if (!sdkDir || !binary) throw new Error('usage: node sdk_client.cjs SDK_DIR KELVANE_BINARY');
if (!fs.existsSync(path.join(sdkDir, 'node_modules', '@modelcontextprotocol', 'sdk')))
  throw new Error(`the MCP SDK is missing from ${sdkDir}: run scripts/setup.sh`);
const sdk = createRequire(path.resolve(sdkDir, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');

const exported = '<a> <b> <c> .\n';
const validated = JSON.stringify({
  data: [{ info: { kind: 'schema/missing', severity: 'WARNING', description: 'a < b',
                   metadata: { term: 'https://schema.org/Thing', feature: 'Product' },
                   links: [{ description: 'docs', url: 'https://example.test/docs' }] },
           scope: { service: { sourceOffsets: ['L1C1:L1C5;x'] } } },
         { info: { kind: 'k', severity: 'FATAL' } }],
});
const validatedText =
  '[{"info":{"kind":"schema/missing","severity":"warning","description":"a \\u003c b"},"source_offsets":["L1C1:L1C5"]},' +
  '{"info":{"kind":"k","severity":"fatal","description":""}}]';

// A client of an older revision: the SDK's own, with the revision it asks for in
// `initialize` replaced.
function olderRevision(transport, version) {
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    if (message.method === 'initialize') message = { ...message, params: { ...message.params, protocolVersion: version } };
    return send(message, options);
  };
  return transport;
}

async function main() {
  const requests = [];
  const service = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      requests.push({ path: req.url, agent: req.headers['user-agent'], body });
      if (req.url === '/v1/document.validate') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(validated);
      } else {
        res.writeHead(200, { 'Content-Type': 'application/n-triples' });
        res.end(exported);
      }
    });
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvane-sdk-'));
  const doc = path.join(work, 'doc.jsonld');
  fs.writeFileSync(doc, '{"@type":"Thing"}');

  const start = () => new StdioClientTransport({
    command: binary,
    args: ['mcp', '--api-server', `http://127.0.0.1:${service.address().port}`],
    env: { PATH: process.env.PATH || '/usr/bin:/bin', TMPDIR: work },
    stderr: 'inherit',
  });
  const client = new Client({ name: 'kelvane-sdk-check', version: '1.0.0' });
  const older = new Client({ name: 'kelvane-sdk-check-2025-03-26', version: '1.0.0' });
  try {
    await client.connect(start());
    assert.deepEqual(client.getServerVersion(), { name: 'kelvane', version: '0.1.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    await client.ping();

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['validate_structured_data', 'convert_structured_data']);
    for (const t of tools) {
      assert.deepEqual(t.annotations, { readOnlyHint: false, destructiveHint: true, idempotentHint: false, openWorldHint: true });
      assert.deepEqual(t.inputSchema.required, ['input_path']);
      assert.equal(t.outputSchema.type, 'object');
    }

    // The SDK checks each structuredContent against the tool's outputSchema and throws when
    // it does not conform.
    const v = await client.callTool({ name: 'validate_structured_data', arguments: { input_path: doc, seo: ['google'] } });
    assert.equal(v.isError, undefined);
    assert.deepEqual(v.content, [{ type: 'text', text: validatedText }]);
    assert.deepEqual(v.structuredContent, {
      messages: [
        { info: { kind: 'schema/missing', severity: 'warning', description: 'a < b' }, source_offsets: ['L1C1:L1C5'],
          metadata: { feature: 'Product', term: 'https://schema.org/Thing',
                      links: [{ description: 'docs', url: 'https://example.test/docs' }] } },
        { info: { kind: 'k', severity: 'fatal', description: '' } },
      ],
      summary: { errors: 1, warnings: 1, infos: 0 },
    });

    const c = await client.callTool({ name: 'convert_structured_data', arguments: { input_path: doc, format: 'ntriples' } });
    assert.equal(c.isError, undefined);
    const written = c.content[0].text;
    assert.match(path.basename(written), /^kelvane-export-.+\.nt$/);
    assert.equal(fs.readFileSync(written, 'utf8'), exported);
    assert.deepEqual(c.structuredContent, { path: written, media_type: 'application/n-triples', bytes: exported.length });

    const failed = await client.callTool({ name: 'validate_structured_data', arguments: {} });
    assert.deepEqual(failed, { content: [{ type: 'text', text: 'required argument "input_path" not found' }], isError: true });

    await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), (e) => e.code === -32602);

    assert.deepEqual(requests.map((r) => r.path), ['/v1/document.validate', '/v1/document.export']);
    for (const r of requests) {
      assert.match(r.agent, /^kelvane\/\S+ \(cli-mcp\)$/);
      assert.ok(r.body.includes('filename="doc.jsonld"'));
    }

    // A client of 2025-03-26 knows no structured results: it sees neither field.
    await older.connect(olderRevision(start(), '2025-03-26'));
    const listed = await older.listTools();
    assert.deepEqual(listed.tools.map((t) => t.outputSchema), [undefined, undefined]);
    const ov = await older.callTool({ name: 'validate_structured_data', arguments: { input_path: doc } });
    assert.deepEqual(ov, { content: [{ type: 'text', text: validatedText }] });
    const oc = await older.callTool({ name: 'convert_structured_data', arguments: { input_path: doc } });
    assert.deepEqual(Object.keys(oc), ['content']);
  } finally {
    await client.close();
    await older.close();
    service.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log('sdk client: all checks passed');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
