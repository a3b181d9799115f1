// Measures the bridge and prints figures; it asserts nothing.
//
//   node tests/bench/bridge_bench.mjs [BRIDGE_COMMAND]   (default: the native build)
//   node tests/bench/bridge_bench.mjs --wine             (the Windows build under Wine)
//   --rounds N   how many times the round trips are measured, bridge, relay
//                and floor interleaved in each round (default 5); each figure
//                is the median over the rounds
//
// In one run:
//   round trip   one message through the bridge (stdin → POST → stdout) against
//                the floor: the same POST made on a fresh connection to the
//                same endpoint, same sizes, by a program of bare blocking
//                socket calls (fresh_post_bench, timed inside itself); and
//                against the floor plus the two pipes: the same line carried
//                through a program that writes each line back once all of it
//                has come (line_relay), as the bridge's line crosses the same
//                pipes. Natively also the same POST made from this process
//                (the floor of earlier runs), for comparison.
//   start-up     from spawning to the first answered message (probe included)
//                against a trivial C program that reads a line and answers it
//   sizes        1 KB to 1 MB messages (the endpoint echoes each body)
//   count        10,000 messages in one bridge: time and RSS early against late
//   memory       peak RSS (VmHWM) of the bridge
import { spawn, execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { Endpoint, appLike } from '../endpoint.mjs';
import { commandFrom, bridgeEnv } from '../bridge.mjs';
import { directPost } from './direct_post.mjs';
import { LineSession, benchOptions, median, now, statusKb } from './measure.mjs';

// Under Wine every program of the comparison runs under Wine: the bridge, the
// relay, and the floor program (with Winsock).
const { wine, rounds: ROUNDS, bridgeLine } = benchOptions();
const command = commandFrom(bridgeLine);
const relayCommand = commandFrom(wine ? 'tools/wine-run build/windows/bin/line_relay.exe' : 'build/native/bin/line_relay');
const floorCommand = commandFrom(wine ? 'tools/wine-run build/windows/bin/fresh_post_bench.exe' : 'build/native/bin/fresh_post_bench');

function message(id, size) {
  const head = `{"jsonrpc":"2.0","id":${id},"method":"tools/call","params":{"pad":"`;
  const tail = '"}}';
  return head + 'x'.repeat(Math.max(0, size - head.length - tail.length)) + tail;
}

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

function status(pid) {
  const [rss, hwm] = statusKb(pid, 'VmRSS', 'VmHWM');
  return { rss, hwm };
}

// A bridge driven one message at a time. The pid whose memory is read is
// the program itself (the last word of the command is what runs natively).
function startBridge(url, [cmd, ...args] = command) {
  return new LineSession(cmd, args, bridgeEnv({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'bench' }));
}

// Median time of `n` lines of `size` through a line-answering program.
async function linesThrough(program, size, n) {
  await program.ask(message(0, size)); // start-up (and the bridge's probe) out of the way
  const times = [];
  for (let i = 1; i <= n; i++) {
    const t = now();
    await program.ask(message(i, size));
    times.push(now() - t);
  }
  return median(times);
}

// The floor: the bare POST program's own median of `n` POSTs. Run
// asynchronously: the endpoint answering it lives in this process.
async function programFloor(port, size, n) {
  const [cmd, ...args] = floorCommand;
  const { stdout } = await promisify(execFile)(cmd, [...args, String(port), String(size), String(n)], { encoding: 'utf8' });
  return Number(/median_ms (\S+)/.exec(stdout)[1]);
}

async function roundTrips(ep, size, n) {
  const bridge = startBridge(ep.url());
  const through = await linesThrough(bridge, size, n);
  const mem = status(bridge.child.pid);
  await bridge.end();
  const relay = startBridge(ep.url(), relayCommand);
  const pipes = await linesThrough(relay, size, n);
  await relay.end();
  const floor = await programFloor(ep.port, size, n);
  if (wine) return { through, pipes, floor, nodeFloor: NaN, hwm: mem.hwm };
  // The same POST made from this process, beside the endpoint (the floor of
  // earlier runs): no second process to wake, but one thread for both ends.
  const fromNode = [];
  for (let i = 1; i <= n; i++) {
    const t = now();
    await directPost(ep.port, message(i, size), 'bench');
    fromNode.push(now() - t);
  }
  return { through, pipes, floor, nodeFloor: median(fromNode), hwm: mem.hwm };
}

function trivialProgram() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-bench-'));
  const src = path.join(dir, 'answer_line.c');
  fs.writeFileSync(src, '#include <stdio.h>\nint main(void) { char b[4096]; while (fgets(b, sizeof b, stdin)) { fputs(b, stdout); fflush(stdout); } return 0; }\n');
  const exe = path.join(dir, 'answer_line');
  execFileSync('cc', ['-O2', '-o', exe, src]);
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return exe;
}

// From spawn to the first answer line, median of `n` starts; and the peak
// RSS of the last start once it has answered.
async function startUp(cmd, args, env, n) {
  const times = [];
  let hwm;
  for (let i = 0; i < n; i++) {
    const t = now();
    const child = spawn(cmd, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
    await new Promise((r) => {
      child.stdout.once('data', () => {
        times.push(now() - t);
        hwm = status(child.pid).hwm;
        r();
      });
      child.stdin.write(message(1, 200) + '\n');
    });
    child.stdin.end();
    await new Promise((r) => child.on('close', r));
  }
  return { ms: median(times), hwm };
}

async function manyMessages(ep, n) {
  const bridge = startBridge(ep.url());
  const times = [];
  let early;
  for (let i = 0; i < n; i++) {
    const t = now();
    await bridge.ask(message(i, 1024));
    times.push(now() - t);
    if (i === 999) early = status(bridge.child.pid);
  }
  const late = status(bridge.child.pid);
  await bridge.end();
  return { early, late, first: mean(times.slice(100, 1100)), last: mean(times.slice(-1000)) };
}

const fmt = (x, d = 3) => x.toFixed(d);
const verdict = (ok) => (ok ? 'meets' : 'MISSES');

async function startUpMemoryAndGrowth(ep, peak1k) {
  console.log('\nstart-up to the first answered message (median of 30)');
  const [cmd, ...args] = command;
  const bridgeRun = await startUp(cmd, args, bridgeEnv({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'bench' }), 30);
  const trivialRun = await startUp(trivialProgram(), [], process.env, 30);
  const bridgeStart = bridgeRun.ms;
  const trivialStart = trivialRun.ms;
  console.log(`  bridge ${fmt(bridgeStart)} ms, trivial line-answering C program ${fmt(trivialStart)} ms, ratio ${fmt(bridgeStart / trivialStart, 2)}`);
  console.log(`  peak RSS after the first answer: bridge ${bridgeRun.hwm} kB, trivial C program ${trivialRun.hwm} kB`);

  console.log('\n10,000 messages of 1 KB in one bridge');
  const m = await manyMessages(ep, 10000);
  console.log(`  mean per message: messages 100-1100 ${fmt(m.first)} ms, last 1000 ${fmt(m.last)} ms`);
  console.log(`  RSS after 1000: ${m.early.rss} kB, after 10,000: ${m.late.rss} kB (growth ${m.late.rss - m.early.rss} kB); peak ${m.late.hwm} kB`);

  console.log('\ntargets (native build)');
  console.log(`  start-up within 1.5x the trivial program:  ${fmt(bridgeStart / trivialStart, 2)}x  ${verdict(bridgeStart / trivialStart <= 1.5)}`);
  const peak = Math.max(peak1k, m.late.hwm);
  console.log(`  peak RSS under 3 MiB (1 KB messages):      ${(peak / 1024).toFixed(2)} MiB  ${verdict(peak < 3 * 1024)}`);
  const growth = m.late.rss - m.early.rss;
  console.log(`  no growth over 10,000 messages:            ${growth} kB RSS, time ${fmt(m.last / m.first, 2)}x  ${verdict(growth <= 64 && m.last / m.first < 1.2)}`);
}

const ep = await Endpoint.start(appLike());
try {
  console.log(`bridge: ${bridgeLine}`);
  console.log(`machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB, ${os.type()} ${os.release()}, node ${process.version}`);
  console.log(`date: ${new Date().toISOString()}\n`);

  console.log(`load average: ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}\n`);
  console.log(`round trip per message (median of ${ROUNDS} interleaved rounds, each the median of its messages),`);
  console.log('bridge against the same POST on a fresh connection by a bare socket program (floor)');
  console.log('and against the floor plus the same line through the two pipes alone (line_relay)');
  console.log('  size       bridge ms   floor ms   pipes ms   /floor   /(floor+pipes)   bridge peak RSS   POST from node ms');
  const sizes = [[1024, 300], [10240, 300], [102400, 100], [1048576, 30]];
  const ratios = {};
  let peak1k;
  for (const [size, n] of sizes) {
    const runs = [];
    for (let round = 0; round < ROUNDS; round++) runs.push(await roundTrips(ep, size, n));
    const r = { hwm: Math.max(...runs.map((x) => x.hwm)) };
    for (const k of ['through', 'floor', 'pipes', 'nodeFloor']) r[k] = median(runs.map((x) => x[k]));
    const ratio = r.through / r.floor;
    const withPipes = r.through / (r.floor + r.pipes);
    ratios[size] = { ratio, withPipes, fromNode: r.through / r.nodeFloor, fromNodeWithPipes: r.through / (r.nodeFloor + r.pipes) };
    if (size === 1024) peak1k = r.hwm;
    console.log(`  ${String(size).padStart(8)}   ${fmt(r.through).padStart(9)}  ${fmt(r.floor).padStart(9)}  ${fmt(r.pipes).padStart(9)}  ` +
      `${fmt(ratio, 2).padStart(6)}   ${fmt(withPipes, 2).padStart(14)}   ${(r.hwm / 1024).toFixed(2).padStart(6)} MiB   ` +
      `${wine ? '-' : fmt(r.nodeFloor).padStart(9)}`);
  }
  const targets = (title, one, withPipes) => {
    console.log(`\ntargets against the limit, ${title}`);
    const ratio1k = one(ratios[1024]);
    console.log(`  per message within 1.35x the floor (1 KB):              ${fmt(ratio1k, 2)}x  ${verdict(ratio1k <= 1.35)}`);
    for (const size of [102400, 1048576]) {
      const x = withPipes(ratios[size]);
      console.log(`  within 1.3x the floor plus the two pipes (${size === 102400 ? '100 KB' : '1 MB  '}): ${fmt(x, 2)}x  ${verdict(x <= 1.3)}`);
    }
  };
  targets('floor: the bare socket program', (x) => x.ratio, (x) => x.withPipes);
  if (!wine) targets('floor: the POST from node', (x) => x.fromNode, (x) => x.fromNodeWithPipes);
  // Start-up, memory and growth are measured natively only.
  if (!wine) await startUpMemoryAndGrowth(ep, peak1k);
} finally {
  await ep.close();
}
