// Faults around the real bridge, from both of its sides: an application
// endpoint that misbehaves on the wire, and an MCP client that misbehaves on
// the pipes. In each the bridge must neither crash nor hang, must say what
// went wrong in its own words, and must lose and reorder nothing.
//
// Faults covered by other files and not repeated here: a body cut short, a
// malformed chunk size and a connection closed before any answer
// (errors.test.mjs), a refused port (errors.test.mjs and startup.test.mjs),
// invalid UTF-8 after valid lines (forwarding.test.mjs), an answer that
// stalls or trickles past the 30-second limit (forward_timeout.slow.mjs).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Endpoint, reply, raw, redirect, resetAfter, custom } from './endpoint.mjs';
import { runBridge, runInfo, errorReply, BridgeSession, fatalLine, onWindows, storeWriter, makeSecureStore } from './bridge.mjs';

const TOKEN = 'tok-Faults-9fK2q';
const PASSWORD = 'pw-Faults-Lm4x';
// Where stores can be made (the Windows build), the bridge takes its token
// from one, beside another entry that must never show either.
const STORE_SECRET = 'sync-key-Faults-Vt6w';
let tokenVars = { ZANDREL_TOKEN: TOKEN };
let storeDir;
before(() => {
  if (!storeWriter) return;
  storeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-faults-'));
  const store = makeSecureStore(path.join(storeDir, 'flutter_secure_storage.dat'),
    JSON.stringify({ 'agent-api-token': TOKEN, 'notes-sync-key': STORE_SECRET }));
  tokenVars = { ZANDREL_USE_KEYCHAIN: '1', ZANDREL_SECURE_STORE_PATH: store };
});
after(() => storeDir && fs.rmSync(storeDir, { recursive: true, force: true }));
// The secrets of a run beyond its token variable and its URL password.
const secrets = [TOKEN, STORE_SECRET];

// The operating system's codes, as the bridge reports them after "(os error ".
const CONNECTION_RESET = onWindows ? 10054 : 104;

const MB = 1024 * 1024;
const CHUNKED_HEAD = 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n';
const UNRESOLVABLE = 'no-such-host.invalid';

// A JSON-RPC message of `size` bytes or more, with this id.
function message(id, size = 0) {
  const head = `{"jsonrpc":"2.0","id":${JSON.stringify(id)},"method":"notes/fill","params":{"pad":"`;
  return head + 'ü€𝄞x'.repeat(Math.max(0, Math.ceil((size - head.length) / 10))) + '"}}';
}

// Bytes without end: `prefix`, then `filler` again and again until the
// bridge stops reading, ENDLESS bytes have gone or `forMs` milliseconds have
// passed. What it came to is kept in `sent` ({ bytes, ms, all }, once
// `sent.done` has resolved), so a test can tell a bridge that stopped at
// its bound from one that took everything and waited for the time limit.
const ENDLESS = 64 * MB;
function endless(prefix, filler, sent, forMs = Infinity) {
  sent.done = new Promise((resolve) => { sent.finish = resolve; });
  return custom(async (sock) => {
    const piece = Buffer.from(filler.repeat(Math.ceil(64 * 1024 / filler.length)));
    const write = (b) => new Promise((r) => (sock.destroyed ? r(false) : sock.write(b, (err) => r(!err))));
    const started = Date.now();
    let ok = await write(prefix);
    sent.bytes = 0;
    const bytesLimit = forMs === Infinity ? ENDLESS : Infinity;
    while (ok && !sock.destroyed && sent.bytes < bytesLimit && Date.now() - started < forMs) {
      ok = await write(piece);
      sent.bytes += piece.length;
    }
    sent.ms = Date.now() - started;
    sent.all = ok && !sock.destroyed;
    sock.destroy();
    sent.finish();
  });
}
const endlessExtension = {};
const endlessTrailer = {};

// Each scenario: the message the client sends (by default a small one), what
// the endpoint does with it, and the line the bridge writes for it: the
// same bytes, or an error reply whose message (after the prefix) matches.
// `url` is the endpoint URL as the bridge shows it.
const onWire = [
  {
    name: 'the connection is reset in the middle of the head',
    answer: resetAfter('HTTP/1.1 200 OK\r\nContent-Le'),
    error: (url) => new RegExp(`^HTTP error: ${url}: Network Error: .+ \\(os error ${CONNECTION_RESET}\\)$`),
    // Wine's sockets report a reset that follows data as the end of the
    // stream: then the text is the one of a closed connection.
    orLike: onWindows && 'the connection closes in the middle of the head',
  },
  {
    name: 'the connection is reset in the middle of the body',
    answer: resetAfter('HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{"jsonrpc":"2.0","id":'),
    error: () => /^reading response body$/,
  },
  {
    name: 'the connection is reset in the middle of a chunk',
    answer: resetAfter(CHUNKED_HEAD + '400\r\n{"jsonrpc":'),
    error: () => /^reading response body$/,
  },
  {
    name: 'the connection closes in the middle of the head',
    answer: raw('HTTP/1.1 200 OK\r\nContent-Le'),
    error: (url) => new RegExp(`^HTTP error: ${url}: Network Error: \\S`),
  },
  {
    name: 'a chunk whose data runs past its size',
    answer: raw(CHUNKED_HEAD + '3\r\nabcdef\r\n0\r\n\r\n'),
    error: () => /^reading response body$/,
  },
  {
    name: 'a chunked body without its last chunk',
    answer: raw(CHUNKED_HEAD + '3\r\nabc\r\n'),
    error: () => /^reading response body$/,
  },
  // Lengths that no memory holds, announced before a few bytes and the end
  // of the connection: the body is what came, and it came short.
  ...[200, 404].flatMap((status) => [['10^12', '1000000000000'], ['2^63-1', '9223372036854775807']].map(([what, length]) => ({
    name: `a ${status} announcing a body of ${what} bytes`,
    answer: raw(`HTTP/1.1 ${status} Whatever\r\nContent-Length: ${length}\r\n\r\n{"jsonrpc":"2.0"`),
    error: () => /^reading response body$/,
  }))),
  {
    // A chunk line and a trailer have the bound of a head: the bridge stops
    // reading there rather than holding every byte until the time limit.
    name: 'a chunk extension that never ends',
    answer: endless(CHUNKED_HEAD + '10;ext=', 'e', endlessExtension),
    error: () => /^reading response body$/,
    stoppedReading: endlessExtension,
  },
  {
    name: 'a trailer that never ends',
    answer: endless(CHUNKED_HEAD + '3\r\nabc\r\n0\r\nX-Trailer: ', 't', endlessTrailer),
    error: () => /^reading response body$/,
    stoppedReading: endlessTrailer,
  },
  {
    name: 'a body of 100 MB',
    answer: () => reply(200, message('body of 100 MB', 100 * MB)),
    same: () => message('body of 100 MB', 100 * MB),
  },
  {
    // The bridge bounds what it holds of a head; past that the head is refused.
    name: 'a header of 1 MB',
    answer: raw(`HTTP/1.1 200 OK\r\nX-Padding: ${'p'.repeat(MB)}\r\nContent-Length: 2\r\n\r\n{}`),
    error: (url) => new RegExp(`^HTTP error: ${url}: Bad Header: \\S`),
  },
  {
    // Within the bound of a head, but longer than one field may be.
    name: 'a header field of 70 KiB',
    answer: raw(`HTTP/1.1 200 OK\r\nX-Padding: ${'p'.repeat(70 * 1024)}\r\nContent-Length: 2\r\n\r\n{}`),
    error: (url) => new RegExp(`^HTTP error: ${url}: Bad Header: \\S`),
  },
  // `chunked` applied twice: refused as a bad header, whether the codings
  // come on one line or on two, never read to the end of the connection.
  ...[
    ['on one line', 'Transfer-Encoding: chunked, chunked\r\n'],
    ['on two lines', 'Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n'],
  ].map(([where, lines]) => ({
    name: `chunked twice ${where}`,
    answer: raw(`HTTP/1.1 200 OK\r\n${lines}\r\n3\r\nabc\r\n0\r\n\r\n`),
    error: (url) => new RegExp(`^HTTP error: ${url}: Bad Header: malformed header: bad Transfer-Encoding$`),
  })),
  {
    name: 'a redirect to itself, again and again',
    answer: redirect(302, '/api/v1/loop'),
    error: (url) => new RegExp(`^HTTP error: ${url}: Too Many Redirects: reached max redirects \\(5\\)$`),
  },
  {
    name: 'a redirect to a name that does not resolve',
    answer: redirect(302, `http://${UNRESOLVABLE}/api/v1/mcp`),
    error: (url) => new RegExp(`^HTTP error: ${url}: Dns Failed: resolve dns name '${UNRESOLVABLE}:80': \\S`),
  },
  {
    name: 'an input line of 50 MB',
    message: message('line of 50 MB', 50 * MB),
    answer: (req) => reply(200, req.body),
    same: () => message('line of 50 MB', 50 * MB),
  },
];

// The id of a message from its first bytes (the big ones are not parsed).
const idOf = (body) => JSON.parse(`"${/^\{"jsonrpc":"2\.0","id":"((?:[^"\\]|\\.)*)"/.exec(body.subarray(0, 200).toString())[1]}"`);

describe('the application misbehaves on the wire', () => {
  test('each fault becomes its own line, and the message after it goes through', async () => {
    // One bridge carries every scenario, each followed by a message that the
    // endpoint simply echoes: nothing of a fault may carry over to the next.
    const byName = new Map(onWire.map((s) => [s.name, s]));
    const ep = await Endpoint.start((req) => {
      if (req.method === 'GET' && req.target === '/api/v1/status') return reply(200, 'up');
      if (req.method === 'GET' && req.target === '/api/v1/loop') return redirect(302, '/api/v1/loop');
      const scenario = byName.get(idOf(req.body));
      if (!scenario) return reply(200, req.body);
      return typeof scenario.answer === 'function' ? scenario.answer(req) : scenario.answer;
    });
    try {
      const url = `http://agent@127.0.0.1:${ep.port}/api/v1/mcp`;
      const input = onWire.map((s) => `${s.message ?? message(s.name)}\n${message(`after ${s.name}`)}\n`).join('');
      const run = await runBridge({ ZANDREL_HTTP_URL: `http://agent:${PASSWORD}@127.0.0.1:${ep.port}/api/v1/mcp`, ...tokenVars },
        input, { timeoutMs: 170000, secrets });
      assert.deepEqual([run.code, run.signal, run.stderr], [0, null, '']);

      const lines = [];
      for (let at = 0; at < run.stdout.length;) {
        const end = run.stdout.indexOf(0x0a, at);
        assert.ok(end >= 0, 'the output ends with a line feed');
        lines.push(run.stdout.subarray(at, end));
        at = end + 1;
      }
      assert.equal(lines.length, 2 * onWire.length, 'one line per message');
      const said = new Map();
      onWire.forEach((s, i) => {
        const line = lines[2 * i];
        if (s.same) {
          assert.ok(line.equals(Buffer.from(s.same())), `${s.name}: passed on byte for byte (${line.length} bytes came)`);
        } else {
          const { error, id, ...rest } = JSON.parse(line.toString());
          assert.equal(id, s.name);
          assert.deepEqual(rest, { jsonrpc: '2.0' });
          assert.equal(error.code, -32000);
          said.set(s.name, error.message.replace(/^zandrel-mcp forward error: /, ''));
        }
        assert.equal(lines[2 * i + 1].toString(), message(`after ${s.name}`), `the message after: ${s.name}`);
      });
      for (const s of onWire.filter((c) => c.error)) {
        if (s.orLike && said.get(s.name) === said.get(s.orLike)) continue;
        assert.match(said.get(s.name), s.error(url), s.name);
      }
      for (const s of onWire.filter((c) => c.stoppedReading)) {
        await s.stoppedReading.done;
        assert.equal(s.stoppedReading.all, false, `${s.name}: the bridge stopped reading (${s.stoppedReading.bytes} bytes went)`);
      }
      assert.equal(ep.maxInFlight, 1, 'one exchange at a time');
      assert.ok(ep.posts.every((p) => p.header('Authorization') === `Bearer ${TOKEN}`), 'every message carried the token');
    } finally {
      await ep.close();
    }
  });

  // Interim answers sent as fast as the endpoint can: no read ever waits,
  // yet each exchange ends by its own limit (a forward's 30 seconds, the
  // probe's 3) and the bridge goes on. One at a time: a flood beside a
  // bridge's start can hold that bridge's probe past its 3 seconds.
  test('interim answers without pause end the exchange by its time limit', async () => {
    const MARGIN = 10000;
    const rows = [
      {
        name: 'a forward',
        flooded: (req) => req.method === 'POST' && idOf(req.body) === 'flooded',
        limit: 30000,
        check: (run, url) => {
          assert.deepEqual([run.code, run.stderr], [0, ''], runInfo(run));
          const [first, second] = run.out.trimEnd().split('\n');
          assert.equal(first, errorReply('"flooded"', `HTTP error: ${url}: Network Error: timed out reading response`));
          assert.equal(second, message('next'), 'the next message is answered');
        },
      },
      {
        name: 'the probe',
        flooded: (req) => req.method === 'GET',
        limit: 3000,
        check: (run, url) => {
          const su = url.replace(/mcp$/, 'status');
          assert.deepEqual([run.code, run.out], [1, ''], runInfo(run));
          assert.equal(fatalLine(run), `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: ` +
            'Network Error: timed out reading response: timed out reading response');
        },
      },
    ];
    for (const row of rows) {
      const flood = {};
      const ep = await Endpoint.start((req) => {
        if (row.flooded(req)) return endless('', 'HTTP/1.1 100 Continue\r\n\r\n', flood, row.limit + 2 * MARGIN);
        return reply(200, req.method === 'GET' ? 'up' : req.body);
      });
      try {
        const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ...tokenVars },
          `${message('flooded')}\n${message('next')}\n`, { timeoutMs: row.limit + 3 * MARGIN, secrets });
        row.check(run, ep.url());
        await flood.done;
        assert.equal(flood.all, false, `${row.name}: the bridge stopped reading (${flood.bytes} bytes went)`);
        assert.ok(flood.ms < row.limit + MARGIN, `${row.name}: read interim answers for ${flood.ms} ms`);
      } finally {
        await ep.close();
      }
    }
  });

  test('a name that does not resolve stops the bridge at start-up with the resolver\'s text, twice', async () => {
    const su = `http://agent@${UNRESOLVABLE}:9721/api/v1/status`;
    const run = await runBridge({ ZANDREL_HTTP_URL: `http://agent:${PASSWORD}@${UNRESOLVABLE}:9721/api/v1/mcp`, ...tokenVars },
      message(1) + '\n', { secrets });
    assert.deepEqual([run.code, run.signal, run.out], [1, null, '']);
    const line = fatalLine(run);
    const m = new RegExp(`^zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: Dns Failed: ` +
      `resolve dns name '${UNRESOLVABLE}:9721': (.+)$`).exec(line);
    assert.ok(m, line);
    const cause = m[1].slice(0, m[1].length / 2 - 1);
    assert.equal(m[1], `${cause}: ${cause}`, 'the resolver\'s text follows once more');
  });
});

describe('the client misbehaves on the pipes', () => {
  test('standard output closed by the client: the fatal line with the system\'s error, no signal', async (t) => {
    const ep = await Endpoint.start((req) => reply(200, req.method === 'GET' ? 'up' : req.body));
    t.after(() => ep.close());
    const s = new BridgeSession({ ZANDREL_HTTP_URL: ep.url(), ...tokenVars }, { secrets });
    t.after(() => s.kill());
    s.send(message(1) + '\n');
    assert.equal(await s.nextLine(), message(1));
    s.child.stdout.destroy();
    // More than a pipe holds, so the write fails whatever the pipe's size.
    s.send(message(2, 4 * MB) + '\n' + message(3) + '\n');
    const run = await s.end();
    assert.deepEqual([run.code, run.signal], [1, null], run.stderr);
    const m = /^zandrel-mcp: .+ \(os error (\d+)\)$/.exec(fatalLine(run));
    assert.ok(m, run.stderr);
    // A broken pipe (EPIPE); on Windows "the pipe is being closed"
    // (ERROR_NO_DATA), or under Wine "no process is on the other end of the
    // pipe" (ERROR_PIPE_NOT_CONNECTED).
    assert.ok((onWindows ? [232, 233] : [32]).includes(Number(m[1])), run.stderr);
    assert.equal(ep.posts.length, 2, 'nothing is read after the failed write');
  });

  test('standard input closed in the middle of a line while a forward is under way: both are answered, in order', async (t) => {
    let answerFirst;
    const firstAnswered = new Promise((r) => { answerFirst = r; });
    const ep = await Endpoint.start((req) => {
      if (req.method === 'GET') return reply(200, 'up');
      if (idOf(req.body) !== 'slow') return reply(200, req.body);
      return custom(async (sock) => {
        await firstAnswered;
        sock.end(`HTTP/1.1 200 OK\r\nContent-Length: ${req.body.length}\r\n\r\n${req.body}`);
      });
    });
    t.after(() => ep.close());
    const s = new BridgeSession({ ZANDREL_HTTP_URL: ep.url(), ...tokenVars }, { secrets });
    t.after(() => s.kill());
    const cut = message('cut');
    s.send(message('slow') + '\n' + cut.slice(0, 20));
    await ep.waitForRequests(2);
    s.send(cut.slice(20));
    const ended = s.end();
    answerFirst();
    const run = await ended;
    assert.deepEqual([run.code, run.stderr], [0, '']);
    assert.equal(run.out, `${message('slow')}\n${cut}\n`);
  });
});
