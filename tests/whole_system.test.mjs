// The whole system under Wine: zandrelnotes.exe from the bundle runs the
// application, which makes its agent token, keeps it in its secure store
// and serves its agent API; zandrel_mcp.exe, started by the official SDK
// client with ZANDREL_USE_KEYCHAIN=1 and no token anywhere in its
// environment, reads that store and carries a whole MCP session to it. The
// note the agent creates appears in the application's window. Then the
// program is closed under a running bridge, and a bridge started afterwards
// finds nothing to talk to.
//
// ZANDREL_BRIDGE, ZANDREL_HOST and ZANDREL_CLOSE_MAIN_WINDOW name the
// programs (tests/CMakeLists.txt); ZANDREL_E2E_STATE a folder of the build
// tree for the run's files.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { requireSdk } from './sdk.mjs';
import { bridgeEnv, bridgeTransport, BridgeSession, runBridge, fatalLine } from './bridge.mjs';
import { HostApp, winePath } from './host_app.mjs';

const { Client, StdioClientTransport } = await requireSdk();

const state = fs.mkdtempSync(path.join(process.env.ZANDREL_E2E_STATE, 'whole-system-'));
const host = HostApp.start({
  host: process.env.ZANDREL_HOST,
  closer: process.env.ZANDREL_CLOSE_MAIN_WINDOW,
  state,
  agentPort: '0',
  storeDir: state,
});
after(() => host.kill());

// The bridge's settings: the store the program wrote, and no token.
const bridgeVars = () => ({
  ZANDREL_USE_KEYCHAIN: '1',
  ZANDREL_SECURE_STORE_PATH: winePath(path.join(state, 'flutter_secure_storage.dat')),
  ZANDREL_HTTP_URL: host.endpointUrl,
});

// A token is 32 random bytes in unpadded base64url: 43 such characters in a
// row. The test cannot decrypt the store to know it, so it looks for any run
// of that shape.
const TOKEN_SHAPED = /[A-Za-z0-9_-]{43}/;

const text = (result) => JSON.parse(result.content[0].text);

test('the host makes the token and serves; the bridge reads it and carries an MCP session', async () => {
  await host.waitForAgentApi();
  assert.ok(fs.existsSync(path.join(state, 'flutter_secure_storage.dat')), 'the program stored its token');
  const vars = bridgeVars();
  const env = bridgeEnv(vars);
  // Whatever else the machine sets (a CI's own tokens among it), neither
  // program is given the agent token: not by name, not as any value.
  for (const [who, vars] of [['bridge', env], ['host', host.env]]) {
    assert.equal(vars.ZANDREL_TOKEN, undefined, `ZANDREL_TOKEN in the ${who}'s environment`);
    for (const [name, value] of Object.entries(vars)) {
      assert.doesNotMatch(value ?? '', TOKEN_SHAPED, `${name} in the ${who}'s environment has the token's shape`);
    }
  }

  const transport = bridgeTransport(StdioClientTransport, vars);
  const stderr = [];
  transport.stderr.on('data', (d) => stderr.push(d));
  const client = new Client({ name: 'whole-system-e2e', version: '1.0.0' });
  const received = [];
  const connecting = client.connect(transport, { timeout: 30000 });
  const onmessage = transport.onmessage;
  transport.onmessage = (m) => {
    received.push(m);
    onmessage?.(m);
  };
  await connecting;
  try {
    assert.equal(client.getServerVersion().name, 'zandrel-notes');
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name).sort(), ['create_note', 'list_notes', 'read_note', 'search_notes']);

    const title = 'Agenda — Wine night';
    const created = text(await client.callTool({ name: 'create_note', arguments: { title, body: 'Bridge meets host' } }));
    assert.equal(created.title, title);
    const found = text(await client.callTool({ name: 'search_notes', arguments: { query: 'WINE' } }));
    assert.deepEqual(found, [{ id: created.id, title }]);
    const read = text(await client.callTool({ name: 'read_note', arguments: { id: created.id } }));
    assert.deepEqual(read, { id: created.id, title, body: 'Bridge meets host' });

    // The application's window shows it: the view painted the new title.
    await host.waitForLine(new RegExp(`^painted \\[[^\\]]*\\] \\[${title}\\]$`));
  } finally {
    await client.close();
  }
  const output = JSON.stringify(received) + Buffer.concat(stderr).toString();
  assert.doesNotMatch(output, TOKEN_SHAPED);
  assert.equal(Buffer.concat(stderr).toString(), '');
});

test('the program closes under a running bridge: the next request gets an error reply, the bridge goes on', async () => {
  const session = new BridgeSession(bridgeVars());
  try {
    session.send('{"jsonrpc":"2.0","id":1,"method":"ping"}\n');
    assert.deepEqual(JSON.parse(await session.nextLine()), { jsonrpc: '2.0', id: 1, result: {} });

    assert.equal(await host.close(), 0, 'the program ends with 0 when its main window closes');

    session.send('{"jsonrpc":"2.0","id":"after-close","method":"tools/list"}\n');
    const reply = JSON.parse(await session.nextLine());
    assert.equal(reply.id, 'after-close');
    assert.equal(reply.error.code, -32000);
    assert.match(reply.error.message, /^zandrel-mcp forward error: /);
    assert.equal(session.child.exitCode, null, 'the bridge still runs');

    // It ends when its input ends, as after any session.
    const run = await session.end();
    assert.equal(run.code, 0);
    assert.equal(run.stderr, '');
    assert.doesNotMatch(run.out, TOKEN_SHAPED);
  } finally {
    session.kill();
  }
});

test('a bridge started after the program has ended stops with the probe\'s fatal line', async () => {
  // The case before closes the program; when it stopped short of that, this
  // one closes it itself, so that it checks what it names either way.
  if (host.exitCode === undefined) assert.equal(await host.close(), 0, 'the program ends with 0 when its main window closes');
  const run = await runBridge(bridgeVars(), '{"jsonrpc":"2.0","id":1,"method":"ping"}\n', { timeoutMs: 60000 });
  assert.equal(run.code, 1);
  assert.equal(run.out, '');
  const statusUrl = `http://127.0.0.1:${host.port}/api/v1/status`;
  assert.ok(fatalLine(run).startsWith(`zandrel-mcp: Zandrel Notes is not reachable at ${statusUrl}: ${statusUrl}: Connection Failed: `),
    fatalLine(run));
});
