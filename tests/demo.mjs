// The whole system at work, under Wine: zandrelnotes.exe starts from the
// bundle and its application serves the agent API; an AI agent's MCP client
// (the official SDK client) starts zandrel_mcp.exe with
// ZANDREL_USE_KEYCHAIN=1 and no token in its environment, lists the tools,
// creates a note and searches for it; the note appears in the window, which
// is saved as a screenshot. Then the program is closed, and a new bridge
// start finds the application unreachable.
//
//   node tests/demo.mjs SCREENSHOT.png   (after a windows build; tools/demo.sh)
//
// Every line the client writes to the bridge and every line it reads back is
// printed, so the conversation can be followed message by message.
import { execFileSync, spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { requireSdk } from './sdk.mjs';
import { bridgeEnv, collect, commandFrom, repoRoot } from './bridge.mjs';
import { HostApp } from './host_app.mjs';

const { Client, StdioClientTransport } = await requireSdk();
const screenshot = process.argv[2];
if (!screenshot) {
  console.error('usage: node tests/demo.mjs SCREENSHOT.png');
  process.exit(2);
}
const HOST = 'tools/wine-run build/windows/bundle/zandrelnotes.exe';
const BRIDGE = 'tools/wine-run build/windows/bundle/zandrel_mcp.exe';
const CLOSER = 'tools/wine-run build/windows/bin/close_main_window.exe';
const DEFAULT_PORT = 9721;

const show = (text, width = 150) => (text.length > width ? text.slice(0, width - 1) + '…' : text);
const ms = (t) => `${Math.round(t)} ms`;

// Whether the application's default port is free on this machine.
const portFree = (port) => new Promise((resolve) => {
  const server = net.createServer();
  server.once('error', () => resolve(false));
  server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
});

// The program as a user starts it: its shipped port, and its token in the
// user's roaming application data. Only when something else holds 9721
// does it get a free port, which the bridge is then told. Besides what the
// shipped application does at start, this one also opens a sub-window
// beside its main window, so that the screenshot shows both.
const onDefaultPort = await portFree(DEFAULT_PORT);
console.log(`=== starting the desktop host: ${HOST}`);
const host = HostApp.start({
  host: HOST, closer: CLOSER,
  state: path.join(repoRoot, 'build/windows/demo'),
  agentPort: onDefaultPort ? undefined : '0',
  startup: 'window_manager show;agent-api;open-sub-window',
});
let failed = false;
try {
  await host.waitForAgentApi();
  console.log(`    the application serves its agent API on 127.0.0.1:${host.port} (${ms(host.agentApiAfterMs)} after the start)` +
    (onDefaultPort ? '' : `; ${DEFAULT_PORT} is taken here, so it was given a free port`));

  const vars = { ZANDREL_USE_KEYCHAIN: '1' };
  if (!onDefaultPort) vars.ZANDREL_HTTP_URL = host.endpointUrl;
  console.log(`\n=== an MCP client starts the bridge: ${BRIDGE}`);
  console.log(`    environment: ${Object.entries(vars).map(([k, v]) => `${k}=${v}`).join('  ')}  (no ZANDREL_TOKEN: ` +
    'the bridge reads the token the application stored)');
  console.log('    → a line written to the bridge, ← a line read from it; a notification gets none');
  const [command, ...args] = commandFrom(BRIDGE);
  const transport = new StdioClientTransport({ command, args, stderr: 'pipe', env: bridgeEnv(vars) });
  transport.stderr.on('data', (d) => process.stdout.write(`    stderr: ${d}`));
  const client = new Client({ name: 'zandrel-demo', version: '1.0.0' });
  // Print each line at the moment it crosses the bridge's standard streams.
  const send = transport.send.bind(transport);
  transport.send = (m, o) => {
    console.log(`  → ${show(JSON.stringify(m))}`);
    return send(m, o);
  };
  let firstAnswerMs;
  const connecting = client.connect(transport, { timeout: 30000 });
  const onmessage = transport.onmessage;
  transport.onmessage = (m) => {
    firstAnswerMs ??= performance.now() - host.startedAt;
    console.log(`  ← ${show(JSON.stringify(m))}`);
    onmessage?.(m);
  };
  await connecting;
  const title = 'Agenda: the bridge meets the host';
  await client.listTools();
  await client.callTool({ name: 'create_note', arguments: { title, body: 'Created by an agent through zandrel_mcp.exe' } });
  await client.callTool({ name: 'search_notes', arguments: { query: 'bridge' } });
  await client.close();

  await host.waitForLine(/^painted .*\[Agenda: the bridge meets the host\]$/);
  console.log('\n=== the note in the window of zandrelnotes.exe');
  await new Promise((r) => setTimeout(r, 500)); // the paint reaches the display
  execFileSync(path.join(repoRoot, 'tools/window-screenshot.sh'), [screenshot], { stdio: 'inherit' });

  console.log('\n=== closing the desktop host');
  console.log(`    zandrelnotes.exe ended with exit code ${await host.close()}`);
  console.log('\n=== the MCP client starts the bridge again');
  const again = spawn(command, args, { env: bridgeEnv(vars), stdio: ['pipe', 'pipe', 'pipe'] });
  const run = await collect(again, () => again.stdin.end(), 60000);
  process.stdout.write(`    stderr: ${run.stderr}`);
  console.log(`    exit code ${run.code}`);

  console.log(`\nfrom the host's start to the first answered MCP request through the bridge: ${ms(firstAnswerMs)}`);
} catch (e) {
  failed = true;
  console.log(`demo failed: ${e.message}`);
} finally {
  host.kill();
}
process.exit(failed ? 1 : 0);
