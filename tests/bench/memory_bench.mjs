// Measures what one large answer, and one large message, cost the bridge in
// memory and prints the figures; it asserts nothing.
//
//   node tests/bench/memory_bench.mjs [BRIDGE_COMMAND]   (default: the native build)
//   node tests/bench/memory_bench.mjs --wine             (the Windows build under Wine)
//   node tests/bench/memory_bench.mjs --errors           (only the status-500 answers)
//   node tests/bench/memory_bench.mjs --requests         (only the large messages)
//
// For each size (1 MiB, 64 MiB, 256 MiB) and each framing (Content-Length,
// chunked) a fresh bridge is sent one small message whose answer has that
// size, then three small messages. Then the same for a status-500 answer of
// 64 and 256 MiB, whose body goes whole into an error reply: of plain text,
// and of control characters, which the reply escapes (six bytes each for
// most of them). Then, for each size, a fresh bridge is sent one small
// message and one message line of that size, which the endpoint answers
// with a short line. Peak: the bridge's VmHWM once the large
// answer has come out (the short one, for a large message). Kept: its VmRSS after the small messages. Under Wine
// the figures are those of the Linux process that runs the .exe.
import fs from 'node:fs';
import os from 'node:os';
import { Endpoint, appLike, reply, chunked } from '../endpoint.mjs';
import { commandFrom, bridgeEnv } from '../bridge.mjs';
import { LineSession, benchOptions, statusKb } from './measure.mjs';

const { wine, bridgeLine } = benchOptions();
const [cmd, ...args] = commandFrom(bridgeLine);

const MiB = 1024 * 1024;
const SIZES = [1, 64, 256];
const PIECE = MiB;  // chunk size of the chunked answers

// The answer of `bytes` bytes to the message with id `id`: one JSON-RPC line.
function bigAnswer(id, bytes) {
  const head = Buffer.from(`{"jsonrpc":"2.0","id":${JSON.stringify(id)},"result":"`);
  const tail = Buffer.from('"}');
  const body = Buffer.alloc(bytes, 'x');
  head.copy(body, 0);
  tail.copy(body, bytes - tail.length);
  return body;
}

// The body of a status-500 answer: 'x' again and again, or control
// characters (0x01 to 0x1f but the line feed, written \u00XX or \t and the
// like in the reply).
function errorBody(bytes, escaped) {
  if (!escaped) return Buffer.alloc(bytes, 'x');
  const controls = Buffer.from([...Array(31).keys()].map((i) => i + 1).filter((c) => c !== 0x0a));
  return Buffer.alloc(bytes, controls);
}

function bigBody(id, bytes, framing) {
  if (framing === 'error' || framing === 'escaped') return errorBody(bytes, framing === 'escaped');
  return bigAnswer(id, bytes);
}

// The error reply's length for a body of `bytes` bytes (counted, not made:
// the escaped text of 256 MiB is longer than a string may be).
function errorReplyLength(id, bytes, escaped) {
  const frame = JSON.stringify({ error: { code: -32000, message: 'zandrel-mcp forward error: backend HTTP 500: ' }, id, jsonrpc: '2.0' }).length;
  if (!escaped) return frame + bytes;
  let length = frame;
  for (const c of errorBody(bytes, true)) length += [0x08, 0x09, 0x0c, 0x0d].includes(c) ? 2 : 6;
  return length;
}

const answers = new Map();
// A message line of `bytes` bytes and its line feed: one JSON-RPC request
// padded by its parameter.
const BIG_REQUEST_ID = 'big-request';
function bigRequest(bytes) {
  const head = Buffer.from(`{"jsonrpc":"2.0","id":"${BIG_REQUEST_ID}","method":"tools/call","params":{"pad":"`);
  const tail = Buffer.from('"}}\n');
  const line = Buffer.alloc(bytes + 1, 'x');
  head.copy(line, 0);
  tail.copy(line, line.length - tail.length);
  return line;
}
const bigRequestAnswer = (bytes) => `{"jsonrpc":"2.0","id":"${BIG_REQUEST_ID}","result":{"length":${bytes}}}`;

const ep = await Endpoint.start(appLike((req) => {
  if (req.body.subarray(0, 64).toString().includes(`"id":"${BIG_REQUEST_ID}"`)) {
    return reply(200, bigRequestAnswer(req.body.length));
  }
  const { id } = JSON.parse(req.body.toString());
  const m = /^big-(\d+)-(length|chunked|error|escaped)$/.exec(String(id));
  if (!m) return reply(200, req.body);
  const body = answers.get(id) ?? bigBody(id, Number(m[1]) * MiB, m[2]);
  answers.set(id, body);
  if (m[2] === 'error' || m[2] === 'escaped') return reply(500, body);
  if (m[2] === 'length') return reply(200, body);
  const pieces = [];
  for (let at = 0; at < body.length; at += PIECE) pieces.push(body.subarray(at, at + PIECE));
  return chunked(200, pieces);
}));

// The pid of the process that runs the program: under Wine the launcher's
// descendant whose command line names the .exe.
function programPid(child) {
  if (!wine) return child.pid;
  const exe = cmd === 'tools/wine-run' ? args[args.length - 1] : bridgeLine.split(/\s+/).pop();
  const name = exe.split('/').pop();
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    let line = '';
    try { line = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8'); } catch { continue; }
    if (line.includes(name) && Number(p) >= child.pid) return Number(p);
  }
  return child.pid;
}

async function measure(sizeMiB, framing) {
  const bridge = new LineSession(cmd, args, bridgeEnv({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'bench-token' }));
  const small = (i) => `{"jsonrpc":"2.0","id":${i},"method":"ping"}`;
  await bridge.ask(small(0));
  const pid = programPid(bridge.child);
  const [before] = statusKb(pid, 'VmHWM');
  const id = `big-${sizeMiB}-${framing}`;
  const line = await bridge.ask(`{"jsonrpc":"2.0","id":"${id}","method":"tools/call"}`);
  const ok = framing === 'error' || framing === 'escaped'
    ? line.length === errorReplyLength(id, sizeMiB * MiB, framing === 'escaped')
    : line.length === sizeMiB * MiB;
  const [peak] = statusKb(pid, 'VmHWM');
  for (let i = 1; i <= 3; i++) await bridge.ask(small(i));
  const [kept] = statusKb(pid, 'VmRSS');
  await bridge.end();
  return { ok, before, peak, kept };
}

// One message line of `sizeMiB` MiB through a fresh bridge, answered short.
async function measureRequest(sizeMiB) {
  const bridge = new LineSession(cmd, args, bridgeEnv({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'bench-token' }));
  const small = (i) => `{"jsonrpc":"2.0","id":${i},"method":"ping"}`;
  await bridge.ask(small(0));
  const pid = programPid(bridge.child);
  const [before] = statusKb(pid, 'VmHWM');
  const line = await bridge.askBytes(bigRequest(sizeMiB * MiB));
  const ok = line.toString() === bigRequestAnswer(sizeMiB * MiB);
  if (!ok) console.log(`the answer: ${line.subarray(0, 300)}`);
  const [peak] = statusKb(pid, 'VmHWM');
  ep.requests.length = 0;  // the endpoint's record of the message
  for (let i = 1; i <= 3; i++) await bridge.ask(small(i));
  const [kept] = statusKb(pid, 'VmRSS');
  await bridge.end();
  return { ok, before, peak, kept };
}

const mib = (kb) => (kb / 1024).toFixed(1);
const FRAMING = { length: 'Content-Length', chunked: 'chunked', error: '500, text', escaped: '500, controls' };
const only = ['--errors', '--requests'].find((o) => process.argv.includes(o));
const RUNS = [...(only ? [] : SIZES.flatMap((size) => ['length', 'chunked'].map((f) => [size, f]))),
  ...(only === '--requests' ? [] : [64, 256].flatMap((size) => ['error', 'escaped'].map((f) => [size, f])))];
const REQUEST_RUNS = only === '--errors' ? [] : SIZES;
try {
  console.log(`bridge: ${bridgeLine}`);
  console.log(`machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, ${os.type()} ${os.release()}, node ${process.version}`);
  console.log(`date: ${new Date().toISOString()}, load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}\n`);
  if (RUNS.length) console.log('answer     framing          peak MiB   peak/answer   kept MiB (after 3 small)   peak before');
  for (const [size, framing] of RUNS) {
    const r = await measure(size, framing);
    console.log(`${String(size).padStart(4)} MiB   ${FRAMING[framing].padEnd(15)}  ` +
      `${mib(r.peak).padStart(8)}   ${(r.peak / 1024 / size).toFixed(2).padStart(11)}   ${mib(r.kept).padStart(24)}   ` +
      `${mib(r.before).padStart(11)}${r.ok ? '' : '   (answer NOT delivered whole)'}`);
  }
  if (REQUEST_RUNS.length) {
    console.log('\nmessage    peak MiB   peak/message   kept MiB (after 3 small)   peak before');
    for (const size of REQUEST_RUNS) {
      const r = await measureRequest(size);
      console.log(`${String(size).padStart(4)} MiB   ${mib(r.peak).padStart(8)}   ${(r.peak / 1024 / size).toFixed(2).padStart(12)}   ` +
        `${mib(r.kept).padStart(24)}   ${mib(r.before).padStart(11)}${r.ok ? '' : '   (NOT answered)'}`);
    }
  }
} finally {
  await ep.close();
}
