// Starting the real bridge binary for whole-program tests.
//
// ZANDREL_BRIDGE names the program, optionally behind a launcher, as words
// separated by spaces: "build/native/bin/zandrel_mcp", or
// "tools/wine-run build/windows/bundle/zandrel_mcp.exe" for the Windows build
// under Wine. Relative words are taken from the repository root.
import { spawn, spawnSync } from 'node:child_process';
import { after } from 'node:test';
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

// The Windows build's store writer (ZANDREL_MAKE_SECURE_STORE, set for the
// Windows tests), or undefined where stores cannot be made.
export const storeWriter = process.env.ZANDREL_MAKE_SECURE_STORE || undefined;

// Writes a secure store holding `plaintext` at `file` (a Linux path) and
// returns its path as the bridge sees it.
export function makeSecureStore(file, plaintext) {
  const [cmd, ...args] = commandFrom(storeWriter);
  const run = spawnSync(cmd, [...args, platformPath(file)], { input: plaintext, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`make_secure_store failed: ${run.error?.message ?? run.stderr}`);
  return platformPath(file);
}

// The environment of a bridge run: this process's own, less every variable
// the bridge reads, plus `vars`. A value of undefined leaves a variable unset.
export function bridgeEnv(vars = {}) {
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (k.startsWith('ZANDREL_') && k !== 'ZANDREL_WINEPREFIX') delete env[k];
  for (const [k, v] of Object.entries(vars)) if (v !== undefined) env[k] = v;
  return env;
}

// Secrets must never reach the bridge's output. Every bridge started through
// this file is watched: whatever it writes on standard output and standard
// error is searched for the secrets it was given, its token and the password
// of its endpoint URL, plus any the test names (the plaintext of a store it
// wrote). A leak fails the run that collects the bridge (runBridge,
// BridgeSession) and, after all tests of the file, the file itself, so that
// bridges started by the SDK client are covered too.
//
// A secret must be distinctive to be searched for: one of fewer than
// SHORTEST_SECRET characters is refused (an empty token is no secret).
export const SHORTEST_SECRET = 6;

// The password in a URL's user information, as written: after the scheme and
// its slashes, before the at sign, after the first colon.
export function urlPassword(url) {
  const m = /^\s*[A-Za-z][A-Za-z0-9+.-]*:[\\/]*([^@/\\?#]*)@/.exec(url ?? '');
  if (!m || !m[1].includes(':')) return undefined;
  return m[1].slice(m[1].indexOf(':') + 1);
}

// What to search for: each secret whole, and its runs of printable ASCII,
// which survive whatever escaping an output might apply around them.
function searchTerms(secrets) {
  const terms = new Map();
  for (const { what, value } of secrets) {
    if (value.length > 0 && value.length < SHORTEST_SECRET) {
      throw new Error(`${what} ${JSON.stringify(value)} is too short to search the output for: use a distinctive value`);
    }
    for (const piece of [value, ...value.split(/[^ -!#-\[\]-~]+/)]) {
      if (piece.length >= SHORTEST_SECRET) terms.set(piece, what);
    }
  }
  return [...terms].map(([text, what]) => ({ bytes: Buffer.from(text), what }));
}

const watched = [];

// Searches everything `child` writes for the secrets of a bridge run with
// `vars` and for `extra` ones; `child.leaks` lists what showed where.
function watchSecrets(child, vars, extra = []) {
  const secrets = [
    { what: 'the token', value: vars.ZANDREL_TOKEN ?? '' },
    { what: 'the URL password', value: urlPassword(vars.ZANDREL_HTTP_URL) ?? '' },
    ...extra.map((value) => ({ what: 'a secret of the test', value })),
  ];
  const terms = searchTerms(secrets);
  const keep = Math.max(0, ...terms.map((t) => t.bytes.length - 1));
  child.leaks = [];
  for (const [name, stream] of [['standard output', child.stdout], ['standard error', child.stderr]]) {
    let tail = Buffer.alloc(0);
    stream?.on('data', (chunk) => {
      const seen = Buffer.concat([tail, chunk]);
      for (const t of terms) {
        const where = `${t.what} on ${name}`;
        if (seen.includes(t.bytes) && !child.leaks.includes(where)) child.leaks.push(where);
      }
      tail = seen.subarray(Math.max(0, seen.length - keep));
    });
  }
  const closed = new Promise((r) => child.on('close', r));
  watched.push({ child, closed });
}

// Under the test runner only: a plain script (a benchmark, the demo) that
// imports this file must not become a test run.
if (process.env.NODE_TEST_CONTEXT) after(checkEveryBridge);

async function checkEveryBridge() {
  // Bridges that tests killed or closed may still be ending.
  await Promise.race([Promise.all(watched.map((w) => w.closed)), new Promise((r) => setTimeout(r, 10000).unref())]);
  const leaks = watched.flatMap((w) => w.child.leaks.map((l) => `bridge ${w.child.pid}: ${l}`));
  if (leaks.length) throw new Error(`secrets in the bridge's output: ${leaks.join('; ')}`);
}

// `wrap`: words of a command that runs the bridge's command given after them.
// `secrets`: what else the bridge must never show (see watchSecrets).
export function spawnBridge(vars = {}, { wrap = [], secrets = [] } = {}) {
  const [cmd, ...args] = [...wrap, ...bridgeCommand()];
  const child = spawn(cmd, args, { env: bridgeEnv(vars), stdio: ['pipe', 'pipe', 'pipe'] });
  watchSecrets(child, vars, secrets);
  return child;
}

// The official SDK client's stdio transport, starting the bridge with `vars`
// and standard error piped (transport.stderr), watched like every other.
export function bridgeTransport(StdioClientTransport, vars, { secrets = [] } = {}) {
  const [command, ...args] = bridgeCommand();
  const transport = new StdioClientTransport({ command, args, env: bridgeEnv(vars), stderr: 'pipe' });
  const start = transport.start.bind(transport);
  transport.start = () => {
    // The transport spawns its process before start() first yields.
    const started = start();
    watchSecrets(transport._process, vars, secrets);
    return started;
  };
  return transport;
}

// Runs the bridge to its end: writes `input` (string or Buffer) to its
// standard input, closes it, and collects everything. `timeoutMs` only
// guards the test run itself; it is no assertion about speed.
export function runBridge(vars, input = '', { timeoutMs = 20000, keepStdinOpen = false, wrap = [], secrets = [] } = {}) {
  const child = spawnBridge(vars, { wrap, secrets });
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
      if (child.leaks?.length) {
        reject(new Error(`secrets in the bridge's output: ${child.leaks.join('; ')}`));
        return;
      }
      const stdout = Buffer.concat(out);
      resolveRun({ code, signal, stdout, out: stdout.toString('utf8'), stderr: Buffer.concat(err).toString('utf8') });
    });
    feed();
  });
}

// What a finished run showed, for an assertion's message: its exit, and the
// start of each output (a run that ended early says why on one of them).
export function runInfo(run) {
  const head = (text) => JSON.stringify(text.length > 2000 ? text.slice(0, 2000) + '...' : text);
  return `exit code ${run.code}, signal ${run.signal}; stdout: ${head(run.out)}; stderr: ${head(run.stderr)}`;
}

// A bridge driven line by line, for tests that must see an answer before
// sending the next message or that act on the process while it runs.
export class BridgeSession {
  constructor(vars, { wrap = [], timeoutMs = 60000, secrets = [] } = {}) {
    this.child = spawnBridge(vars, { wrap, secrets });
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
