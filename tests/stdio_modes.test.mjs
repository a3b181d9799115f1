// The real bridge on standard streams that do not block (POSIX only: the
// Windows build's pipes have no such mode). An agent host's Node launcher
// that shares its stdio with the bridge and touches its own process.stdin
// sets O_NONBLOCK on the shared pipe; the bridge must then wait for the pipe
// rather than fail: every message is answered, and a line is written whole.
//
// The streams here are named pipes (FIFOs), so that a test decides when the
// bridge's pipe has data or room. Node clears O_NONBLOCK on a child's
// standard descriptors as it starts it, so a launcher sets the mode on the
// descriptor it hands on and then runs the bridge in its place: the
// bridge's descriptor is the same open pipe, in that mode from its start.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Endpoint, appLike, reply } from './endpoint.mjs';
import { bridgeCommand, bridgeEnv, onWindows } from './bridge.mjs';

const { O_RDONLY, O_WRONLY, O_NONBLOCK } = fs.constants;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TOKEN = 'stdio-modes-token-7f3a';

let dir;
before(() => {
  if (!onWindows) dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-stdio-modes-'));
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

function makeFifo(name) {
  const file = path.join(dir, name);
  execFileSync('mkfifo', [file]);
  return file;
}

// Whether descriptor `fd` of process `pid` has O_NONBLOCK set, from the
// open file's flags the system reports (octal).
function nonBlocking(pid, fd) {
  const info = fs.readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8');
  return (parseInt(/^flags:\s+([0-7]+)$/m.exec(info)[1], 8) & O_NONBLOCK) !== 0;
}

// The bridge with `stdio` as its standard streams, against `ep`; resolves
// with its exit code, its standard error, and what it wrote on a piped
// standard output.
function startBridge(ep, stdio, nonBlockingFd) {
  const setMode = 'import fcntl, os, sys\n' +
    'fd = int(sys.argv[1])\n' +
    'fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)\n' +
    'os.execv(sys.argv[2], sys.argv[2:])\n';
  const child = spawn('python3', ['-c', setMode, String(nonBlockingFd), ...bridgeCommand()], {
    env: bridgeEnv({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: TOKEN }),
    stdio,
  });
  const out = [];
  const err = [];
  child.stdout?.on('data', (d) => out.push(d));
  child.stderr.on('data', (d) => err.push(d));
  let running = true;
  // Resolves once `n` lines have come on a piped standard output, or the
  // bridge has ended.
  const lines = async (n) => {
    while (running && Buffer.concat(out).toString().split('\n').length <= n) await sleep(20);
  };
  const ended = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`bridge still running; stderr: ${Buffer.concat(err)}`));
    }, 60000);
    child.on('error', reject);
    child.on('close', (code) => {
      running = false;
      clearTimeout(timer);
      resolve({ code, stdout: Buffer.concat(out).toString(), stderr: Buffer.concat(err).toString() });
    });
  });
  return { child, ended, lines, running: () => running };
}

describe('standard streams that do not block', { skip: onWindows && 'the Windows build\'s pipes take no non-blocking mode' }, () => {
  test('input that does not block, fed with pauses: every message is answered, and its end ends the bridge with 0', async () => {
    const ep = await Endpoint.start(appLike());
    try {
      const fifo = makeFifo('input');
      // The read end first, without waiting for a writer; then the write end,
      // which finds its reader.
      const readEnd = fs.openSync(fifo, O_RDONLY | O_NONBLOCK);
      const writeEnd = fs.openSync(fifo, O_WRONLY);
      const { child, ended, lines, running } = startBridge(ep, [readEnd, 'pipe', 'pipe'], 0);
      fs.closeSync(readEnd);
      const messages = [1, 2, 3].map((id) => `{"jsonrpc":"2.0","id":${id},"method":"ping"}`);
      try {
        for (const [i, m] of messages.entries()) {
          await sleep(300);  // the bridge finds the pipe empty each time
          try {
            fs.writeSync(writeEnd, m + '\n');
          } catch {
            break;  // the bridge has ended
          }
          await lines(i + 1);
          // (A bridge that has ended shows why in the comparison below.)
          if (i === 0 && running()) assert.ok(nonBlocking(child.pid, 0), 'the bridge\'s standard input does not block');
        }
        await sleep(300);
      } finally {
        fs.closeSync(writeEnd);
      }
      const run = await ended;
      assert.deepEqual(run, { code: 0, stdout: messages.map((m) => m + '\n').join(''), stderr: '' });
      assert.equal(ep.posts.length, messages.length);
    } finally {
      await ep.close();
    }
  });

  test('output that does not block, a 1 MiB answer and a reader that starts late: the whole line arrives', async () => {
    const answer = `{"jsonrpc":"2.0","id":1,"result":"${'x'.repeat(1024 * 1024)}"}`;
    const ep = await Endpoint.start(appLike(() => reply(200, answer)));
    try {
      const fifo = makeFifo('output');
      // A reader that reads nothing, so that the write end opens at once;
      // the bridge's writes then fill the pipe (64 KiB) and find it full.
      const idleReader = fs.openSync(fifo, O_RDONLY | O_NONBLOCK);
      const writeEnd = fs.openSync(fifo, O_WRONLY | O_NONBLOCK);
      const { child, ended, running } = startBridge(ep, ['pipe', writeEnd, 'pipe'], 1);
      fs.closeSync(writeEnd);
      child.stdin.end('{"jsonrpc":"2.0","id":1,"method":"tools/call"}\n');
      await sleep(2000);
      if (running()) assert.ok(nonBlocking(child.pid, 1), 'the bridge\'s standard output does not block');
      const received = [];
      const reader = fs.createReadStream(fifo);
      reader.on('data', (d) => received.push(d));
      const read = new Promise((resolve, reject) => {
        reader.on('end', resolve);
        reader.on('error', reject);
      });
      reader.on('open', () => fs.closeSync(idleReader));
      const run = await ended;
      await read;
      assert.deepEqual(run, { code: 0, stdout: '', stderr: '' });
      const got = Buffer.concat(received).toString();
      assert.equal(got.length, answer.length + 1);
      assert.ok(got === answer + '\n', 'the answer and its line feed, unchanged');
    } finally {
      await ep.close();
    }
  });
});
