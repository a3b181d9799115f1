// Measures the bridge and prints figures; it asserts nothing.
//
//   node tests/bench/bridge_bench.mjs [BRIDGE_COMMAND]   (default: the native build)
//
// In one run:
//   round trip   one message through the bridge (stdin → POST → stdout) against
//                the floor: the same POST made directly on a fresh connection
//                to the same endpoint, same sizes
//   start-up     from spawning to the first answered message (probe included)
//                against a trivial C program that reads a line and answers it
//   sizes        1 KB to 1 MB messages (the endpoint echoes each body)
//   count        10,000 messages in one bridge: time and RSS early against late
//   memory       peak RSS (VmHWM) of the bridge
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Endpoint, appLike } from '../endpoint.mjs';
import { commandFrom, bridgeEnv } from '../bridge.mjs';

const bridgeLine = process.argv[2] || process.env.ZANDREL_BRIDGE || 'build/native/bin/zandrel_mcp';
const command = commandFrom(bridgeLine);
const now = () => Number(process.hrtime.bigint()) / 1e6; // ms

function message(id, size) {
  const head = `{"jsonrpc":"2.0","id":${id},"method":"tools/call","params":{"pad":"`;
  const tail = '"}}';
  return head + 'x'.repeat(Math.max(0, size - head.length - tail.length)) + tail;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

function status(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (k) => Number(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? NaN);
  return { rss: kb('VmRSS'), hwm: kb('VmHWM') };
}

// A bridge driven one message at a time. The pid whose memory is read is
// the program itself (the last word of the command is what runs natively).
class Bridge {
  constructor(url) {
    const [cmd, ...args] = command;
    this.child = spawn(cmd, args, { env: bridgeEnv({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'bench' }), stdio: ['pipe', 'pipe', 'inherit'] });
    this.buf = [];
    this.waiting = null;
    this.child.stdout.on('data', (d) => {
      this.buf.push(d);
      if (this.waiting && d.includes(0x0a)) {
        const w = this.waiting;
        this.waiting = null;
        const all = Buffer.concat(this.buf);
        const i = all.indexOf(0x0a);
        this.buf = [all.subarray(i + 1)];
        w(all.subarray(0, i));
      }
    });
  }

  ask(line) {
    return new Promise((r) => {
      this.waiting = r;
      this.child.stdin.write(line + '\n');
    });
  }

  end() {
    return new Promise((r) => {
      this.child.on('close', r);
      this.child.stdin.end();
    });
  }
}

// The floor: the same POST by hand on a fresh connection, with no-delay,
// read until the announced length has arrived.
function directPost(port, body) {
  const payload = Buffer.from(body);
  const head = `POST /api/v1/mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUser-Agent: bench\r\nAccept: */*\r\n` +
    `Authorization: Bearer bench\r\nContent-Type: application/json\r\nContent-Length: ${payload.length}\r\n\r\n`;
  return new Promise((resolvePost, reject) => {
    const sock = net.connect({ port, host: '127.0.0.1', noDelay: true }, () => sock.write(Buffer.concat([Buffer.from(head), payload])));
    const chunks = [];
    let need = -1;
    let got = 0;
    sock.on('data', (d) => {
      chunks.push(d);
      got += d.length;
      if (need < 0) {
        const all = Buffer.concat(chunks);
        const end = all.indexOf('\r\n\r\n');
        if (end < 0) return;
        need = end + 4 + Number(/content-length: (\d+)/i.exec(all.subarray(0, end).toString())[1]);
      }
      if (got >= need) {
        sock.destroy();
        resolvePost();
      }
    });
    sock.on('error', reject);
  });
}

async function roundTrips(ep, size, n) {
  const bridge = new Bridge(ep.url());
  await bridge.ask(message(0, size)); // start-up and probe out of the way
  const through = [];
  for (let i = 1; i <= n; i++) {
    const t = now();
    await bridge.ask(message(i, size));
    through.push(now() - t);
  }
  const mem = status(bridge.child.pid);
  await bridge.end();
  const floor = [];
  for (let i = 1; i <= n; i++) {
    const t = now();
    await directPost(ep.port, message(i, size));
    floor.push(now() - t);
  }
  return { through: median(through), floor: median(floor), hwm: mem.hwm };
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
  const bridge = new Bridge(ep.url());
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

const ep = await Endpoint.start(appLike());
try {
  console.log(`bridge: ${bridgeLine}`);
  console.log(`machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB, ${os.type()} ${os.release()}, node ${process.version}`);
  console.log(`date: ${new Date().toISOString()}\n`);

  console.log('round trip per message (median), bridge against a direct POST on a fresh connection');
  console.log('  size       bridge ms   floor ms   ratio   bridge peak RSS');
  const sizes = [[1024, 300], [10240, 300], [102400, 100], [1048576, 30]];
  let ratio1k;
  let peak1k;
  for (const [size, n] of sizes) {
    const r = await roundTrips(ep, size, n);
    const ratio = r.through / r.floor;
    if (size === 1024) {
      ratio1k = ratio;
      peak1k = r.hwm;
    }
    console.log(`  ${String(size).padStart(8)}   ${fmt(r.through).padStart(9)}  ${fmt(r.floor).padStart(9)}  ${fmt(ratio, 2).padStart(6)}   ${(r.hwm / 1024).toFixed(2)} MiB`);
  }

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
  console.log(`  per message within 1.35x the floor (1 KB): ${fmt(ratio1k, 2)}x  ${verdict(ratio1k <= 1.35)}`);
  console.log(`  start-up within 1.5x the trivial program:  ${fmt(bridgeStart / trivialStart, 2)}x  ${verdict(bridgeStart / trivialStart <= 1.5)}`);
  const peak = Math.max(peak1k, m.late.hwm);
  console.log(`  peak RSS under 3 MiB (1 KB messages):      ${(peak / 1024).toFixed(2)} MiB  ${verdict(peak < 3 * 1024)}`);
  const growth = m.late.rss - m.early.rss;
  console.log(`  no growth over 10,000 messages:            ${growth} kB RSS, time ${fmt(m.last / m.first, 2)}x  ${verdict(growth <= 64 && m.last / m.first < 1.2)}`);
} finally {
  await ep.close();
}
