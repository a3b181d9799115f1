// A long session through one bridge: 10,000 messages of mixed sizes, every
// answer present and in order, and the bridge's peak memory the same after
// 10,000 messages as after the first 1,000. And one large answer: what it
// costs at the peak, what it leaves behind, and what happens when memory
// runs out while it is read. Natively only and without the sanitizers: the
// peak is the kernel's high-water mark of the process's resident memory
// (VmHWM), and the address space is bounded with prlimit.
//
// The mix, in every hundred messages: one of 1 MiB, ten of 100 KiB and
// eighty-nine small ones (100 to 2,000 bytes), so the first thousand
// already hold every size, with the large ones spread through them. About
// 200 MB go each way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Endpoint, appLike, reply } from './endpoint.mjs';
import { spawnBridge, runBridge, onWindows, runInfo } from './bridge.mjs';
import { statusKb } from './bench/measure.mjs';

const COUNT = 10000;
const CHECKPOINT = 1000;
// Growth allowed between the checkpoint and the end: a leak of a little over
// 230 bytes per message would pass it over the remaining 9,000 messages.
// The peak itself moves by up to about one of the largest (1 MiB) messages
// from run to run, as a line's buffers grow once more or once less with how
// the pipe hands its pieces over (seen: 8,236 to 9,516 KiB after 1,000
// messages, with no leak), so the margin is twice that.
const MARGIN_KIB = 2048;

const KIB = 1024;
function sizeOf(i) {
  if (i % 100 === 99) return 1024 * KIB;
  if (i % 10 === 4) return 100 * KIB;
  return 100 + ((i * 37) % 1900);
}

// Message i: its id, and padding up to its size; every tenth one pads with
// a two-byte character, so that not every line is plain ASCII.
function messageOf(i) {
  const head = `{"jsonrpc":"2.0","id":${i},"method":"notes/soak","params":{"pad":"`;
  const tail = '"}}';
  const room = sizeOf(i) - head.length - tail.length;
  const pad = i % 10 === 0 ? 'é'.repeat(Math.floor(room / 2)) : String.fromCharCode(97 + (i % 26)).repeat(room);
  return Buffer.from(head + pad + tail);
}

const peakKib = (pid) => statusKb(pid, 'VmHWM')[0];

// A bridge to `ep`, killed when test `t` ends: the process, its end
// ({ code, signal }) and what it writes on standard error.
function startBridge(t, ep) {
  const child = spawnBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-Soak-h3Rb8' });
  t.after(() => child.kill('SIGKILL'));
  const closed = new Promise((r) => child.on('close', (code, signal) => r({ code, signal })));
  const stderr = [];
  child.stderr.on('data', (d) => stderr.push(d));
  return { child, closed, stderr };
}

test('10,000 messages of mixed sizes through one bridge: every answer in order, memory flat', { skip: onWindows && 'reads the peak from /proc' }, async (t) => {
  // The endpoint echoes each message; keeping no request record lets a long
  // run use no more test memory than a short one.
  const ep = await Endpoint.start(appLike());
  t.after(() => ep.close());
  const { child, closed, stderr } = startBridge(t, ep);

  let answered = 0;
  let peakAtCheckpoint;
  let mismatch;
  let allAnswered;
  const done = new Promise((r) => { allAnswered = r; });
  let pending = [];
  child.stdout.on('data', (chunk) => {
    let at = 0;
    for (let lf = chunk.indexOf(0x0a); lf >= 0; lf = chunk.indexOf(0x0a, at)) {
      pending.push(chunk.subarray(at, lf));
      const line = pending.length === 1 ? pending[0] : Buffer.concat(pending);
      pending = [];
      at = lf + 1;
      if (!mismatch && !line.equals(messageOf(answered))) {
        mismatch = `answer ${answered + 1} is not message ${answered + 1}: ${line.subarray(0, 80)}`;
      }
      answered++;
      ep.requests.length = 0;
      if (answered === CHECKPOINT) peakAtCheckpoint = peakKib(child.pid);
      if (answered === COUNT) allAnswered();
    }
    if (at < chunk.length) pending.push(chunk.subarray(at));
  });

  child.stdin.on('error', () => {});
  for (let i = 0; i < COUNT; i++) {
    if (!child.stdin.write(Buffer.concat([messageOf(i), Buffer.from('\n')]))) {
      await new Promise((r) => child.stdin.once('drain', r));
    }
    if (mismatch || child.exitCode !== null) break;
  }
  await Promise.race([done, closed]);
  assert.equal(mismatch, undefined);
  assert.equal(answered, COUNT, `answers before the bridge ended; stderr: ${Buffer.concat(stderr)}`);
  // Still running, waiting for more input: the peak of the whole session.
  const peakAtEnd = peakKib(child.pid);
  child.stdin.end();
  assert.deepEqual(await closed, { code: 0, signal: null });
  assert.equal(Buffer.concat(stderr).toString(), '');

  console.log(`# soak: ${COUNT} messages; bridge peak resident memory after ${CHECKPOINT}: ${peakAtCheckpoint} KiB, ` +
    `after ${COUNT}: ${peakAtEnd} KiB`);
  assert.ok(peakAtEnd <= peakAtCheckpoint + MARGIN_KIB,
    `peak grew from ${peakAtCheckpoint} KiB after ${CHECKPOINT} messages to ${peakAtEnd} KiB after ${COUNT}`);
});

// The bounds are generous (the benchmark has the figures): about one copy of
// the answer at the peak, and after it no more than the memory the program
// keeps for reuse (32 MiB) above its own few megabytes. An answer of status
// 500 goes whole into its error reply, which is written as it is made.
const MiB = 1024 * 1024;
const ERROR_HEAD = '{"error":{"code":-32000,"message":"zandrel-mcp forward error: backend HTTP 500: ';
const ERROR_TAIL = '"},"id":"big","jsonrpc":"2.0"}';
for (const [what, status] of [['an answer', 200], ['an error answer', 500]]) test(`${what} of 128 MiB: about one copy of it at the peak, and its memory given back`, { skip: onWindows && 'reads the memory from /proc' }, async (t) => {
  const size = 128 * MiB;
  const body = Buffer.alloc(size, 'x');
  if (status === 200) {
    Buffer.from('{"jsonrpc":"2.0","id":"big","result":"').copy(body);
    Buffer.from('"}').copy(body, size - 2);
  }
  const big = status === 200 ? body : Buffer.concat([Buffer.from(ERROR_HEAD), body, Buffer.from(ERROR_TAIL)]);
  const ep = await Endpoint.start(appLike((req) => (req.body.includes('"big"') ? reply(status, body) : reply(200, req.body))));
  t.after(() => ep.close());
  const { child, closed, stderr } = startBridge(t, ep);
  // Lines as they come, joined once whole.
  let pieces = [];
  const lines = [];
  let waiting;
  child.stdout.on('data', (chunk) => {
    let at = 0;
    for (let lf = chunk.indexOf(0x0a); lf >= 0; lf = chunk.indexOf(0x0a, at)) {
      pieces.push(chunk.subarray(at, lf));
      lines.push(Buffer.concat(pieces));
      pieces = [];
      at = lf + 1;
    }
    if (at < chunk.length) pieces.push(chunk.subarray(at));
    if (lines.length && waiting) waiting();
  });
  const ask = async (line) => {
    child.stdin.write(line + '\n');
    while (!lines.length) await new Promise((r) => { waiting = r; });
    return lines.shift();
  };
  const small = (i) => `{"jsonrpc":"2.0","id":${i},"method":"ping"}`;
  assert.equal((await ask(small(0))).toString(), small(0));
  assert.ok((await ask('{"jsonrpc":"2.0","id":"big","method":"notes/export"}')).equals(big));
  const peak = peakKib(child.pid);
  for (let i = 1; i <= 3; i++) assert.equal((await ask(small(i))).toString(), small(i));
  const [kept] = statusKb(child.pid, 'VmRSS');
  child.stdin.end();
  assert.deepEqual(await closed, { code: 0, signal: null });
  assert.equal(Buffer.concat(stderr).toString(), '');
  console.log(`# ${what} of ${size / MiB} MiB: peak ${peak} KiB, resident after 3 small messages ${kept} KiB`);
  assert.ok(peak <= (1.5 * size + 32 * MiB) / 1024, `peak ${peak} KiB`);
  assert.ok(kept <= 64 * 1024, `resident after the answer ${kept} KiB`);
});

// Memory that runs out (the bridge's address space bounded with prlimit)
// fails that forward alone, and the next message is answered as usual. A
// body that memory cannot hold while it is read fails as a body that could
// not be read, unless its status is known to refuse the message: then it is
// answered by its status alone. A status answer's body that memory holds
// goes whole into its error reply, which is written as it is made, however
// near the bound.
test('memory that runs out while a body is read fails that forward alone', { skip: onWindows && 'bounds the address space with prlimit' }, async (t) => {
  const input = '{"jsonrpc":"2.0","id":"big","method":"notes/export"}\n{"jsonrpc":"2.0","id":2,"method":"ping"}\n';
  const rows = [
    [200, 256, '{"error":{"code":-32000,"message":"zandrel-mcp forward error: reading response body"},"id":"big","jsonrpc":"2.0"}'],
    [500, 256, '{"error":{"code":-32000,"message":"zandrel-mcp forward error: backend HTTP 500"},"id":"big","jsonrpc":"2.0"}'],
    ...[16, 24, 32, 40, 48, 64].map((size) => [500, size, ERROR_HEAD + 'x'.repeat(size * MiB) + ERROR_TAIL]),
  ];
  for (const [status, size, expected] of rows) {
    const ep = await Endpoint.start(appLike((req) => (req.body.includes('"big"') ? reply(status, Buffer.alloc(size * MiB, 'x')) : reply(200, req.body))));
    t.after(() => ep.close());
    const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-Soak-h3Rb8' }, input,
      { wrap: ['prlimit', `--as=${128 * MiB}`, '--'], timeoutMs: 120000 });
    assert.deepEqual([run.code, run.signal, run.stderr], [0, null, ''], `${status}, ${size} MiB: ${runInfo(run)}`);
    const [first, second, rest] = run.out.split('\n');
    assert.ok(first === expected, `${status}, ${size} MiB: ${first.slice(0, 200)}`);
    assert.deepEqual([second, rest], ['{"jsonrpc":"2.0","id":2,"method":"ping"}', ''], `${status}, ${size} MiB`);
  }
});
