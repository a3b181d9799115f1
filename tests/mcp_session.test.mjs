// A real MCP session through the real bridge: the official SDK client starts
// the bridge over stdio and talks to the SDK server inside the stand-in
// application endpoint.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { AppEndpoint } from './app_endpoint.mjs';
import { requireSdk } from './sdk.mjs';
import { bridgeTransport } from './bridge.mjs';

const { Client, StdioClientTransport, McpError } = await requireSdk();
const TOKEN = 'e2e-token-Zq8';

// Connects an SDK client through a freshly started bridge. Every message the
// client receives is kept, to show that the bridge adds none of its own.
async function connectThroughBridge(app, token = TOKEN) {
  const transport = bridgeTransport(StdioClientTransport, { ZANDREL_HTTP_URL: app.url, ZANDREL_TOKEN: token });
  const stderr = [];
  transport.stderr.on('data', (d) => stderr.push(d));
  const client = new Client({ name: 'bridge-e2e', version: '1.0.0' }, { capabilities: { roots: { listChanged: true } } });
  const received = [];
  const connecting = client.connect(transport, { timeout: 20000 });
  const onmessage = transport.onmessage;
  transport.onmessage = (m) => {
    received.push(m);
    onmessage?.(m);
  };
  await connecting;
  return { client, transport, received, stderr: () => Buffer.concat(stderr).toString() };
}

describe('an MCP session through the bridge', () => {
  let app;
  before(async () => {
    app = await AppEndpoint.start({ token: TOKEN });
  });
  after(async () => {
    await app.close();
  });

  test('initialize, list and call tools, notify; every answer matches its request', async () => {
    const s = await connectThroughBridge(app);
    try {
      assert.equal(s.client.getServerVersion().name, 'zandrel-notes-standin');

      const { tools } = await s.client.listTools();
      assert.deepEqual(tools.map((t) => t.name).sort(), ['add_note', 'search_notes']);

      const added = await s.client.callTool({ name: 'add_note', arguments: { title: 'Einkauf — Käse', body: 'Brot\nMilch 🥛' } });
      assert.deepEqual(added.content, [{ type: 'text', text: 'Saved note #1: Einkauf — Käse' }]);
      const found = await s.client.callTool({ name: 'search_notes', arguments: { query: 'milch' } });
      assert.deepEqual(found.content, [{ type: 'text', text: 'Einkauf — Käse' }]);

      // An unknown tool is the server's own error, passed through unchanged.
      const unknown = await s.client.callTool({ name: 'no_such_tool', arguments: {} });
      assert.equal(unknown.isError, true);

      await s.client.sendRootsListChanged();
      await s.client.ping();

      const posted = app.exchanges.map((e) => JSON.parse(e.request).method);
      assert.deepEqual(posted.slice(-8), ['initialize', 'notifications/initialized', 'tools/list',
        'tools/call', 'tools/call', 'tools/call', 'notifications/roots/list_changed', 'ping']);
      const notifications = app.exchanges.filter((e) => !('id' in JSON.parse(e.request)));
      assert.ok(notifications.every((e) => e.status === 204));
      // Only responses came back, one per request: the 204s wrote nothing.
      assert.deepEqual(s.received.map((m) => m.id), app.exchanges.filter((e) => e.status === 200).map((e) => JSON.parse(e.request).id));
    } finally {
      await s.client.close();
    }
    assert.equal(s.stderr(), '');
  });

  test('a failed forward comes back as an error of that request, and the session goes on', async () => {
    const s = await connectThroughBridge(app);
    try {
      app.failNext('tools/list', 503, 'notes database is being compacted\n');
      await assert.rejects(s.client.listTools(), (e) => {
        assert.ok(e instanceof McpError);
        assert.equal(e.code, -32000);
        assert.match(e.message, /zandrel-mcp forward error: backend HTTP 503: notes database is being compacted$/);
        return true;
      });
      const { tools } = await s.client.listTools();
      assert.equal(tools.length, 2);
    } finally {
      await s.client.close();
    }
  });

  test('a wrong token is refused by the application and reported per request', async () => {
    const transport = bridgeTransport(StdioClientTransport, { ZANDREL_HTTP_URL: app.url, ZANDREL_TOKEN: 'wrong-token' });
    const stderr = [];
    transport.stderr.on('data', (d) => stderr.push(d));
    const client = new Client({ name: 'bridge-e2e', version: '1.0.0' });
    await assert.rejects(client.connect(transport, { timeout: 20000 }), (e) => {
      assert.equal(e.code, -32000);
      assert.match(e.message, /zandrel-mcp forward error: backend HTTP 401: \{"error":"unauthorized"\}$/);
      return true;
    });
    await client.close();
    assert.ok(!Buffer.concat(stderr).toString().includes('wrong-token'));
  });
});
