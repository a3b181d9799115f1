// Measures what one large answer costs the bridge in memory and prints the
// figures; it asserts nothing.
//
//   node tests/bench/memory_bench.mjs [BRIDGE_COMMAND]   (default: the native build)
//   node tests/bench/memory_bench.mjs --wine             (the Windows build under Wine)
//
// For each size (1 MiB, 64 MiB, 256 MiB) and each framing (Content-Length,
// chunked) a fresh bridge is sent one small message whose answer has that
// size, then three small messages. Peak: the bridge's VmHWM once the large
// answer has come out. Kept: its VmRSS after the small messages. Under Wine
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

const answers = new Map();
const ep = await Endpoint.start(appLike((req) => {
  const { id } = JSON.parse(req.body.toString());
  const m = /^big-(\d+)-(length|chunked)$/.exec(String(id));
  if (!m) return reply(200, req.body);
  const body = answers.get(id) ?? bigAnswer(id, Number(m[1]) * MiB);
  answers.set(id, body);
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
  const ok = line.length === sizeMiB * MiB;
  const [peak] = statusKb(pid, 'VmHWM');
  for (let i = 1; i <= 3; i++) await bridge.ask(small(i));
  const [kept] = statusKb(pid, 'VmRSS');
  await bridge.end();
  return { ok, before, peak, kept };
}

const mib = (kb) => (kb / 1024).toFixed(1);
try {
  console.log(`bridge: ${bridgeLine}`);
  console.log(`machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, ${os.type()} ${os.release()}, node ${process.version}`);
  console.log(`date: ${new Date().toISOString()}, load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}\n`);
  console.log('answer     framing          peak MiB   peak/answer   kept MiB (after 3 small)   peak before');
  for (const size of SIZES) {
    for (const framing of ['length', 'chunked']) {
      const r = await measure(size, framing);
      console.log(`${String(size).padStart(4)} MiB   ${(framing === 'length' ? 'Content-Length' : 'chunked').padEnd(15)}  ` +
        `${mib(r.peak).padStart(8)}   ${(r.peak / 1024 / size).toFixed(2).padStart(11)}   ${mib(r.kept).padStart(24)}   ` +
        `${mib(r.before).padStart(11)}${r.ok ? '' : '   (answer NOT delivered whole)'}`);
    }
  }
} finally {
  await ep.close();
}
