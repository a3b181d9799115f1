// The bridge at work: a stand-in notes application on 127.0.0.1 hosts a real
// MCP server, and the official SDK client talks to it through the bridge,
// once per bridge build given on the command line:
//
//   node tests/demo.mjs native build/native/bin/zandrel_mcp \
//                       windows "tools/wine-run build/windows/bundle/zandrel_mcp.exe"
//
// Every line the client writes to the bridge and every line it reads back is
// printed, so the conversation can be followed message by message.
import { AppEndpoint } from './app_endpoint.mjs';
import { requireSdk } from './sdk.mjs';
import { commandFrom, bridgeEnv } from './bridge.mjs';

const { Client, StdioClientTransport } = await requireSdk();
const TOKEN = 'demo-token'; // The demo's own token; never printed by the bridge.

const show = (text, width = 150) => (text.length > width ? text.slice(0, width - 1) + '…' : text);

async function session(label, line, app) {
  const [command, ...args] = commandFrom(line);
  console.log(`\n=== ${label}: ${line}`);
  console.log(`    ZANDREL_HTTP_URL=${app.url}  ZANDREL_TOKEN=(set)`);
  console.log('    → a line written to the bridge, ← a line read from it; a notification gets none');
  const transport = new StdioClientTransport({
    command, args, stderr: 'pipe', env: bridgeEnv({ ZANDREL_HTTP_URL: app.url, ZANDREL_TOKEN: TOKEN }),
  });
  transport.stderr.on('data', (d) => process.stdout.write(`    stderr: ${d}`));
  const client = new Client({ name: 'zandrel-demo', version: '1.0.0' });

  // Print each line at the moment it crosses the bridge's standard streams.
  const send = transport.send.bind(transport);
  transport.send = (m, o) => {
    console.log(`  → ${show(JSON.stringify(m))}`);
    return send(m, o);
  };
  const connecting = client.connect(transport);
  const onmessage = transport.onmessage;
  transport.onmessage = (m) => {
    console.log(`  ← ${show(JSON.stringify(m))}`);
    onmessage?.(m);
  };
  await connecting;

  await client.listTools();
  await client.callTool({ name: 'add_note', arguments: { title: `Ideas (${label})`, body: 'Try the bridge under Wine' } });
  await client.callTool({ name: 'search_notes', arguments: { query: 'wine' } });
  console.log('  (the application is told to refuse the next tools/call with 503)');
  app.failNext('tools/call', 503, 'notes database is being compacted');
  try {
    await client.callTool({ name: 'search_notes', arguments: { query: 'ideas' } });
  } catch (e) {
    console.log(`  client sees: ${e.message}`);
  }
  await client.close();
}

const runs = process.argv.slice(2);
if (runs.length === 0 || runs.length % 2) {
  console.error('usage: node tests/demo.mjs LABEL BRIDGE_COMMAND [LABEL BRIDGE_COMMAND ...]');
  process.exit(2);
}
const app = await AppEndpoint.start({ token: TOKEN });
let failed = false;
try {
  for (let i = 0; i < runs.length; i += 2) {
    try {
      await session(runs[i], runs[i + 1], app);
    } catch (e) {
      failed = true;
      console.log(`  ${runs[i]} session failed: ${e.message}`);
    }
  }
} finally {
  await app.close();
}
process.exit(failed ? 1 : 0);
