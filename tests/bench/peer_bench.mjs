// The bridge against the generic MCP bridges people would otherwise use
// (mcp-remote and supergateway, pinned in tests/package.json), all against
// one loopback MCP endpoint, interleaved A B C A B C ... in one run. Prints
// the figures and a Markdown table, writes docs/bench-peers.svg; asserts
// nothing.
//
//   node tests/bench/peer_bench.mjs [--rounds N] [--bridge "build/native/bin/zandrel_mcp"]
//                                   [--chart docs/bench-peers.svg]
//
// Each bridge is configured as a user would: the endpoint URL, Streamable
// HTTP only, the bearer token as a header. The peers run with `node` on their
// installed bin scripts (not through npx), so their figures are their own.
//
// What each round measures, for each bridge in turn:
//   start-up      from the spawn to the initialize answer, two ways: through
//                 the official SDK client's connect, and through a lean client
//                 (first_answer_bench: posix_spawn, one line written, the
//                 answer line read), median over the starts of each
//   SDK latency   tools/call of 1 KB through the SDK client, median and p99
//   raw latency   the same line written by this script on the bridge's stdin
//                 until its answer line is read (no SDK in between)
//   line relay    a program that only relays lines back, driven the same raw
//                 way and started by the lean client: the floor of the lean
//                 start-up and of the two pipes
//   initialize_answerer  a program that answers initialize at once, started
//                 through the SDK client: the floor of the SDK start-up
//   messages/s    a burst of tools/calls issued at once through the SDK client
//   peak memory   VmHWM of the bridge process plus every descendant, read at
//                 the end of the SDK session
// and the floor: the same POST made directly on a fresh TCP connection.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { Endpoint, reply } from '../endpoint.mjs';
import { commandFrom, bridgeEnv, repoRoot } from '../bridge.mjs';
import { requireSdk } from '../sdk.mjs';
import { barChart } from './svg_chart.mjs';
import { directPost } from './direct_post.mjs';
import { LineSession, median, now, quantile, statusKb } from './measure.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const ROUNDS = Number(option('--rounds', 5));
const STARTS_PER_ROUND = 4;
const SDK_MESSAGES = 200;
const RAW_MESSAGES = 300;
const BURST = 500;
const SIZE = 1024;
const TOKEN = 'bench-token';
const bridgeLine = option('--bridge', 'build/native/bin/zandrel_mcp');
const chartPath = path.resolve(repoRoot, option('--chart', 'docs/bench-peers.svg'));

const { Client, StdioClientTransport } = await requireSdk();
// A burst through the SDK client writes faster than the pipe drains, and the
// client's transport then waits for 'drain' once per pending message; Node
// warns about that many listeners, which says nothing about the bridges.
process.removeAllListeners('warning');
process.on('warning', (w) => { if (w.name !== 'MaxListenersExceededWarning') console.warn(w); });

// --- The endpoint ---------------------------------------------------------

// One MCP server as both kinds of bridge accept it: every POST gets one
// JSON-RPC answer with Content-Type application/json, notifications get 204
// (the Streamable HTTP client treats it like 202, and the zandrel bridge
// writes nothing for it), no session header, and GET on the MCP route is
// 405 (no server-to-client stream).
const TOOL = {
  name: 'echo',
  description: 'Answers with the text it is given',
  inputSchema: { type: 'object', properties: { text: { type: 'string' } }, required: ['text'] },
};

function mcpEndpoint(req) {
  if (req.method === 'GET' && req.target === '/api/v1/status') return reply(200, 'up');
  if (req.method !== 'POST') return reply(405, '', { Allow: 'POST' });
  let msg;
  try {
    msg = JSON.parse(req.body.toString('utf8'));
  } catch {
    return reply(400, 'not JSON');
  }
  if (msg.id === undefined) return reply(204);
  const answer = (result) =>
    reply(200, JSON.stringify({ jsonrpc: '2.0', id: msg.id, result }), { 'Content-Type': 'application/json' });
  switch (msg.method) {
    case 'initialize':
      return answer({
        protocolVersion: msg.params?.protocolVersion ?? '2025-06-18',
        capabilities: { tools: {} },
        serverInfo: { name: 'bench-endpoint', version: '1.0.0' },
      });
    case 'ping':
      return answer({});
    case 'tools/list':
      return answer({ tools: [TOOL] });
    case 'tools/call':
      return answer({ content: [{ type: 'text', text: String(msg.params?.arguments?.text ?? '') }] });
    default:
      return reply(200, JSON.stringify({ jsonrpc: '2.0', id: msg.id, error: { code: -32601, message: 'no such method' } }),
        { 'Content-Type': 'application/json' });
  }
}

// --- The bridges ----------------------------------------------------------

const nodeModules = path.join(repoRoot, 'tests', 'node_modules');
const versionOf = (pkg) => JSON.parse(fs.readFileSync(path.join(nodeModules, pkg, 'package.json'), 'utf8')).version;
const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-peer-bench-'));
process.on('exit', () => fs.rmSync(configDir, { recursive: true, force: true }));

function bridges(url) {
  const [cmd, ...rest] = commandFrom(bridgeLine);
  return [
    {
      name: 'zandrel_mcp',
      command: cmd,
      args: rest,
      env: bridgeEnv({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: TOKEN }),
    },
    {
      name: 'mcp-remote',
      command: process.execPath,
      args: [path.join(nodeModules, 'mcp-remote/dist/proxy.js'), url, '--transport', 'http-only',
        '--header', `Authorization: Bearer ${TOKEN}`, '--silent'],
      // Its credential store, kept out of the user's home.
      env: { ...process.env, MCP_REMOTE_CONFIG_DIR: configDir },
    },
    {
      name: 'supergateway',
      command: process.execPath,
      args: [path.join(nodeModules, 'supergateway/dist/index.js'), '--streamableHttp', url,
        '--header', `Authorization: Bearer ${TOKEN}`, '--logLevel', 'none'],
      env: { ...process.env },
    },
  ];
}

// --- Measurements ---------------------------------------------------------

function children(pid) {
  let out = [];
  for (const task of safeList(`/proc/${pid}/task`)) {
    const text = safeRead(`/proc/${pid}/task/${task}/children`);
    for (const c of text.split(/\s+/).filter(Boolean)) out = out.concat([Number(c)], children(Number(c)));
  }
  return out;
}
const safeList = (dir) => { try { return fs.readdirSync(dir); } catch { return []; } };
const safeRead = (file) => { try { return fs.readFileSync(file, 'utf8'); } catch { return ''; } };
// A process that has ended counts nothing.
const hwmKb = (pid) => statusKb(pid, 'VmHWM')[0] || 0;
const treeHwmKb = (pid) => [pid, ...children(pid)].reduce((sum, p) => sum + hwmKb(p), 0);

function toolCall(id, size) {
  const head = `{"jsonrpc":"2.0","id":${id},"method":"tools/call","params":{"name":"echo","arguments":{"text":"`;
  const tail = '"}}}';
  return head + 'x'.repeat(Math.max(0, size - head.length - tail.length)) + tail;
}
const textOf = (size) => 'x'.repeat(Math.max(0, size - 96));

// A session through the official SDK client: its connect time, per-call
// latency, a burst's rate and the tree's peak memory.
async function sdkSession(b, { messages, burst }) {
  const transport = new StdioClientTransport({ command: b.command, args: b.args, env: b.env, stderr: 'pipe' });
  let stderr = '';
  transport.stderr?.on('data', (d) => { stderr += d; });
  const client = new Client({ name: 'peer-bench', version: '1.0.0' });
  const t0 = now();
  try {
    await client.connect(transport);
  } catch (e) {
    throw new Error(`${b.name} did not start: ${e.message}\n${stderr}`);
  }
  const startMs = now() - t0;
  const latencies = [];
  let rate;
  if (messages) {
    const text = textOf(SIZE);
    await client.callTool({ name: 'echo', arguments: { text } });
    for (let i = 0; i < messages; i++) {
      const t = now();
      const r = await client.callTool({ name: 'echo', arguments: { text } });
      latencies.push(now() - t);
      if (r.content?.[0]?.text !== text) throw new Error(`${b.name}: wrong answer`);
    }
    const tb = now();
    await Promise.all(Array.from({ length: burst }, () => client.callTool({ name: 'echo', arguments: { text } })));
    rate = burst / ((now() - tb) / 1000);
  }
  const hwm = treeHwmKb(transport.pid);
  await client.close();
  return { startMs, latencies, rate, hwm };
}

const INITIALIZE = JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } });

// Start-up as a lean client sees it: `n` starts by first_answer_bench, each
// from the spawn to the initialize answer line. Node's own spawn is left out:
// it takes longer here than the whole start of a small program.
async function leanStarts(b, n) {
  const { stdout } = await promisify(execFile)(leanStarter, [String(n), INITIALIZE, b.command, ...b.args],
    { env: b.env, encoding: 'utf8' });
  return /all_ms (.*)/.exec(stdout)[1].split(' ').map(Number);
}

// The same messages as lines written by hand: no SDK between the bench and
// the bridge.
async function rawSession(b, messages) {
  const session = new LineSession(b.command, b.args, b.env, { stderr: 'ignore' });
  await session.ask(INITIALIZE);
  // A relay would hand the notification back as a line of its own.
  if (!b.relaysLines) session.tell('{"jsonrpc":"2.0","method":"notifications/initialized"}');
  await session.ask(toolCall(1, SIZE));
  const latencies = [];
  for (let i = 2; i < messages + 2; i++) {
    const line = toolCall(i, SIZE);
    const t = now();
    const answer = await session.ask(line);
    latencies.push(now() - t);
    if (!answer.includes(`"id":${i}`)) throw new Error(`${b.name}: answer out of order: ${answer.subarray(0, 80)}`);
  }
  await session.end();
  return latencies;
}

// --- The run --------------------------------------------------------------

const ep = await Endpoint.start(mcpEndpoint);
const list = bridges(ep.url());
const results = Object.fromEntries(list.map((b) => [b.name, { starts: [], leanStarts: [], sdk: [], raw: [], rates: [], hwms: [] }]));
const floor = [];
const leanStarter = commandFrom('build/native/bin/first_answer_bench')[0];
// The floor of the pipes and of the lean start-up: a program that only
// relays each line back (the request comes back as its own "answer").
const relayProgram = { name: 'line_relay', command: commandFrom('build/native/bin/line_relay')[0], args: [], env: process.env, relaysLines: true };
const relayStarts = [];
// The floor of start-up as the SDK client times it: a program that answers
// initialize at once and does nothing else, connected to the same way.
const answerer = { name: 'initialize_answerer', command: commandFrom('build/native/bin/initialize_answerer')[0], args: [], env: process.env };
const answererStarts = [];
const relayLatencies = [];
const loads = [os.loadavg()[0]];
const startedAt = new Date();
try {
  for (let round = 1; round <= ROUNDS; round++) {
    for (const b of list) {
      const r = results[b.name];
      for (let i = 0; i < STARTS_PER_ROUND; i++) r.starts.push((await sdkSession(b, {})).startMs);
      const s = await sdkSession(b, { messages: SDK_MESSAGES, burst: BURST });
      r.starts.push(s.startMs);
      r.sdk.push(...s.latencies);
      r.rates.push(s.rate);
      r.hwms.push(s.hwm);
      r.leanStarts.push(...await leanStarts(b, STARTS_PER_ROUND));
      r.raw.push(...await rawSession(b, RAW_MESSAGES));
    }
    for (let i = 0; i <= STARTS_PER_ROUND; i++) answererStarts.push((await sdkSession(answerer, {})).startMs);
    relayStarts.push(...await leanStarts(relayProgram, STARTS_PER_ROUND));
    relayLatencies.push(...await rawSession(relayProgram, RAW_MESSAGES));
    for (let i = 0; i < RAW_MESSAGES; i++) {
      const t = now();
      await directPost(ep.port, toolCall(i, SIZE), TOKEN);
      floor.push(now() - t);
    }
    loads.push(os.loadavg()[0]);
    process.stderr.write(`round ${round}/${ROUNDS} done (load ${os.loadavg()[0].toFixed(2)})\n`);
  }
} finally {
  await ep.close();
}

// --- Report ---------------------------------------------------------------

const fmt = (x, d = 3) => x.toFixed(d);
const rows = list.map((b) => {
  const r = results[b.name];
  return {
    name: b.name,
    start: median(r.starts),
    leanStart: median(r.leanStarts),
    rawMedian: median(r.raw),
    rawP99: quantile(r.raw, 0.99),
    sdkMedian: median(r.sdk),
    sdkP99: quantile(r.sdk, 0.99),
    rate: median(r.rates),
    hwmKb: median(r.hwms),
  };
});
const floorMedian = median(floor);
const versions = {
  node: process.version,
  'mcp-remote': versionOf('mcp-remote'),
  supergateway: versionOf('supergateway'),
  '@modelcontextprotocol/sdk': versionOf('@modelcontextprotocol/sdk'),
};
const machine = `${os.cpus()[0].model}, ${os.cpus().length} cores, ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB, ${os.type()} ${os.release()}`;
const loadText = `load average (1 min) ${Math.min(...loads).toFixed(2)}-${Math.max(...loads).toFixed(2)} during the run`;

console.log(`date: ${startedAt.toISOString()}; ${ROUNDS} rounds, interleaved`);
console.log(`machine: ${machine}; ${loadText}`);
console.log(`versions: ${Object.entries(versions).map(([k, v]) => `${k} ${v}`).join(', ')}`);
console.log(`messages: tools/call of ${SIZE} bytes; floor (direct POST, fresh connection): ${fmt(floorMedian)} ms\n`);
console.log('| Bridge | Start-up, SDK connect (ms) | Start-up, lean client (ms) | Per message, raw lines: median / p99 (ms) | Per message, SDK client: median / p99 (ms) | SDK client\'s own cost (ms) | Messages/s (SDK, burst) | Peak memory (MiB) |');
console.log('|---|---:|---:|---:|---:|---:|---:|---:|');
for (const r of rows) {
  console.log(`| ${r.name} | ${fmt(r.start, 1)} | ${fmt(r.leanStart, 1)} | ${fmt(r.rawMedian)} / ${fmt(r.rawP99)} | ${fmt(r.sdkMedian)} / ${fmt(r.sdkP99)} | ` +
    `${fmt(r.sdkMedian - r.rawMedian)} | ${Math.round(r.rate)} | ${fmt(r.hwmKb / 1024, 2)} |`);
}
console.log(`| line relay (two pipes, no HTTP) | | ${fmt(median(relayStarts), 1)} | ${fmt(median(relayLatencies))} / ${fmt(quantile(relayLatencies, 0.99))} | | | | |`);
console.log(`| direct POST, fresh connection (floor) | | | ${fmt(floorMedian)} | | | | |`);
const startFloor = median(answererStarts);
console.log(`| initialize_answerer (answers initialize only: the start-up floor) | ${fmt(startFloor, 1)} | | | | | | |`);

const ours = rows[0];
console.log('\ntargets (native build, against the better of the two peers)');
const best = (key) => Math.min(...rows.slice(1).map((r) => r[key]));
const checks = [
  ['start-up at least 100x faster (lean client)', best('leanStart') / ours.leanStart, 100],
  ['start-up at least 100x faster (SDK connect)', best('start') / ours.start, 100],
  ['per-message latency (raw pipes) at least 4x lower', best('rawMedian') / ours.rawMedian, 4],
  ['peak memory at least 40x smaller', best('hwmKb') / ours.hwmKb, 40],
];
for (const [what, factor, want] of checks) {
  console.log(`  ${what}: ${fmt(factor, 1)}x  ${factor >= want ? 'meets' : 'MISSES'}`);
}
console.log(`  per message against the floor (1 KB, raw pipes): ${fmt(ours.rawMedian / floorMedian, 2)}x`);
console.log(`  start-up above the floor (SDK connect less initialize_answerer's): ${fmt(ours.start - startFloor, 1)} ms ` +
  `(peers: ${rows.slice(1).map((r) => `${r.name} ${fmt(r.start - startFloor, 1)}`).join(', ')} ms)`);
const leanFloor = median(relayStarts);
console.log(`  start-up above the floor (lean client, less the line relay's): ${fmt(ours.leanStart - leanFloor, 1)} ms ` +
  `(peers: ${rows.slice(1).map((r) => `${r.name} ${fmt(r.leanStart - leanFloor, 1)}`).join(', ')} ms)`);

fs.mkdirSync(path.dirname(chartPath), { recursive: true });
fs.writeFileSync(chartPath, barChart({
  title: 'zandrel_mcp against the generic MCP bridges (lower is better)',
  subtitle: `${startedAt.toISOString().slice(0, 10)}, ${os.cpus().length}-core VM, ${loadText}; ` +
    `node ${versions.node.slice(1)}, mcp-remote ${versions['mcp-remote']}, supergateway ${versions.supergateway}`,
  series: rows.map((r) => r.name),
  panels: [
    { title: 'Start-up, lean client', unit: 'ms', values: rows.map((r) => r.leanStart), digits: 1 },
    { title: 'Per message, 1 KB raw lines (median)', unit: 'ms', values: rows.map((r) => r.rawMedian), digits: 2 },
    { title: 'Peak memory', unit: 'MiB', values: rows.map((r) => r.hwmKb / 1024), digits: 1 },
  ],
}));
console.log(`\nchart: ${path.relative(process.cwd(), chartPath)}`);
