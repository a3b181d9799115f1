// Starting the real bridge binary for whole-program tests.
//
// ZANDREL_BRIDGE names the program, optionally behind a launcher, as words
// separated by spaces: "build/native/bin/zandrel_mcp", or
// "tools/wine-run build/windows/bundle/zandrel_mcp.exe" for the Windows build
// under Wine. Relative words are taken from the repository root.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The words of a bridge command; fails when the program is not there.
export function commandFrom(line) {
  const words = line.trim().split(/\s+/).map((w) => (w.includes('/') && !path.isAbsolute(w) ? path.join(repoRoot, w) : w));
  const program = words[words.length - 1];
  if (!fs.existsSync(program)) {
    throw new Error(`bridge binary ${program} not found: build it, or set ZANDREL_BRIDGE ` +
      '(e.g. "build/native/bin/zandrel_mcp" or "tools/wine-run build/windows/bundle/zandrel_mcp.exe")');
  }
  return words;
}

const bridgeLine = process.env.ZANDREL_BRIDGE || 'build/native/bin/zandrel_mcp';
let words;
// The bridge under test, from ZANDREL_BRIDGE.
export function bridgeCommand() {
  words ??= commandFrom(bridgeLine);
  return words;
}

// The Windows build reports Winsock and Win32 error codes.
export const onWindows = /\.exe$/i.test(bridgeLine.trim());

// The operating system's code for a refused connection, as the bridge
// reports it after "(os error ".
export const CONNECTION_REFUSED = onWindows ? 10061 : 111;
export const FILE_NOT_FOUND = 2;

// A path as the bridge's platform spells it (Wine maps the Linux root to Z:).
export function platformPath(p) {
  return onWindows ? 'Z:' + p.replaceAll('/', '\\') : p;
}

// The environment of a bridge run: this process's own, less every variable
// the bridge reads, plus `vars`. A value of undefined leaves a variable unset.
export function bridgeEnv(vars = {}) {
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (k.startsWith('ZANDREL_') && k !== 'ZANDREL_WINEPREFIX') delete env[k];
  for (const [k, v] of Object.entries(vars)) if (v !== undefined) env[k] = v;
  return env;
}

// `wrap`: words of a command that runs the bridge's command given after them.
export function spawnBridge(vars = {}, { wrap = [] } = {}) {
  const [cmd, ...args] = [...wrap, ...bridgeCommand()];
  return spawn(cmd, args, { env: bridgeEnv(vars), stdio: ['pipe', 'pipe', 'pipe'] });
}

// Runs the bridge to its end: writes `input` (string or Buffer) to its
// standard input, closes it, and collects everything. `timeoutMs` only
// guards the test run itself; it is no assertion about speed.
export function runBridge(vars, input = '', { timeoutMs = 20000, keepStdinOpen = false, wrap = [] } = {}) {
  const child = spawnBridge(vars, { wrap });
  return collect(child, () => {
    child.stdin.on('error', () => {});
    child.stdin.write(input);
    if (!keepStdinOpen) child.stdin.end();
  }, timeoutMs);
}

export function collect(child, feed = () => {}, timeoutMs = 20000) {
  const out = [];
  const err = [];
  child.stdout.on('data', (d) => out.push(d));
  child.stderr.on('data', (d) => err.push(d));
  return new Promise((resolveRun, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`bridge still running after ${timeoutMs} ms; stdout so far: ` +
        JSON.stringify(Buffer.concat(out).toString()) + '; stderr: ' + JSON.stringify(Buffer.concat(err).toString())));
    }, timeoutMs);
    child.on('error', reject);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      const stdout = Buffer.concat(out);
      resolveRun({ code, signal, stdout, out: stdout.toString('utf8'), stderr: Buffer.concat(err).toString('utf8') });
    });
    feed();
  });
}

// A bridge driven line by line, for tests that must see an answer before
// sending the next message or that act on the process while it runs.
export class BridgeSession {
  constructor(vars, { wrap = [], timeoutMs = 60000 } = {}) {
    this.child = spawnBridge(vars, { wrap });
    this.child.stdin.on('error', () => {});
    this.pending = Buffer.alloc(0);
    this.lineWaiters = [];
    this.done = collect(this.child, () => {
      this.child.stdout.on('data', (d) => {
        this.pending = Buffer.concat([this.pending, d]);
        this.#deliver();
      });
    }, timeoutMs);
    // A test that fails half-way kills the session; its end is then no news.
    this.done.catch(() => {});
  }

  kill() {
    this.child.kill('SIGKILL');
  }

  #deliver() {
    while (this.lineWaiters.length) {
      const i = this.pending.indexOf(0x0a);
      if (i < 0) return;
      const line = this.pending.subarray(0, i).toString('utf8');
      this.pending = this.pending.subarray(i + 1);
      this.lineWaiters.shift()(line);
    }
  }

  send(text) {
    this.child.stdin.write(text);
  }

  nextLine() {
    return new Promise((r) => {
      this.lineWaiters.push(r);
      this.#deliver();
    });
  }

  async end() {
    this.child.stdin.end();
    return this.done;
  }
}

// The one line a fatal ending leaves on standard error, without its line
// feed; fails when standard error holds anything else.
export function fatalLine(run) {
  const m = /^(zandrel-mcp: [^\n]*)\n$/.exec(run.stderr);
  if (!m) throw new Error(`expected exactly one fatal line on stderr, got ${JSON.stringify(run.stderr)}`);
  return m[1];
}

// The error reply the bridge writes for a failed forward.
export function errorReply(id, message) {
  return `{"error":{"code":-32000,"message":${JSON.stringify('zandrel-mcp forward error: ' + message)}},"id":${id},"jsonrpc":"2.0"}`;
}
