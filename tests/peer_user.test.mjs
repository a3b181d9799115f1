// Loopback ports are shared by every user of the machine: before the bridge
// writes anything on a connection to a loopback address, the program on the
// other end must run as the bridge's own user. Natively another user's
// program is a listener started under another uid (CI runs as root, so it
// can; elsewhere these tests skip and say why): it gets no byte, neither the
// probe's nor a forward's, and a name whose other address is ours reaches
// ours. Under Wine the system names no owner for a listener that is no
// Windows program (nor for a Windows program's side of a connection), and
// such a listener is accepted (docs/ARCHITECTURE.md, "Whose program is on
// the other end").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { runBridge, BridgeSession, fatalLine, errorReply, onWindows, runInfo } from './bridge.mjs';

const OTHER_UID = 65534; // nobody

// A listener of its own process, so that it can run under another uid. It
// answers a POST with its body and a GET with {}, and reports on its
// standard output the first byte of each connection ("bytes") and each
// request's first line and whether it carried a token.
const LISTENER = `
const net = require('node:net');
const [host, port] = [process.argv[1], Number(process.argv[2])];
const server = net.createServer((socket) => {
  let data = Buffer.alloc(0);
  socket.on('error', () => {});
  socket.on('data', (d) => {
    if (!data.length) process.stdout.write('bytes\\n');
    data = Buffer.concat([data, d]);
    const end = data.indexOf('\\r\\n\\r\\n');
    if (end < 0) return;
    const head = data.subarray(0, end).toString();
    const length = Number(/content-length: *(\\d+)/i.exec(head)?.[1] ?? 0);
    if (data.length < end + 4 + length) return;
    const answer = head.startsWith('POST') ? data.subarray(end + 4, end + 4 + length).toString() : '{}';
    process.stdout.write(JSON.stringify({ line: head.split('\\r\\n')[0], token: /^authorization:/im.test(head) }) + '\\n');
    socket.end('HTTP/1.1 200 OK\\r\\ncontent-type: application/json\\r\\ncontent-length: ' +
      Buffer.byteLength(answer) + '\\r\\nconnection: close\\r\\n\\r\\n' + answer);
  });
});
server.on('error', (e) => { process.stdout.write('error ' + e.code + '\\n'); process.exit(1); });
server.listen({ host, port, exclusive: true }, () => process.stdout.write('listening ' + server.address().port + '\\n'));
`;

// Starts a listener on `host`:`port` (0: a free port) as us or as another
// user; resolves with its port and what it reported, or null when the
// port is taken.
function listen(host, port, { otherUser }) {
  const nodeArgs = ['-e', LISTENER, host, String(port)];
  const child = otherUser
    ? spawn('setpriv', [`--reuid=${OTHER_UID}`, `--regid=${OTHER_UID}`, '--clear-groups', process.execPath, ...nodeArgs])
    : spawn(process.execPath, nodeArgs);
  const listener = {
    child,
    lines: [],
    get sawBytes() { return this.lines.includes('bytes'); },
    get requests() { return this.lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)); },
    close() {
      if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
      return new Promise((r) => { child.once('exit', r); child.kill(); });
    },
  };
  let pending = '';
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.stdout.on('data', (d) => {
      pending += d;
      for (let i; (i = pending.indexOf('\n')) >= 0; pending = pending.slice(i + 1)) {
        const line = pending.slice(0, i);
        listener.lines.push(line);
        if (line.startsWith('listening ')) resolve(Object.assign(listener, { port: Number(line.slice(10)) }));
        if (line.startsWith('error ')) resolve(null);
      }
    });
    child.on('exit', () => resolve(null));
  });
}

// Two listeners on one port, 127.0.0.1's and ::1's, each as us or as
// another user; a few ports are tried when ::1's is taken already.
async function listenOnBoth({ v4Other, v6Other }) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const v4 = await listen('127.0.0.1', 0, { otherUser: v4Other });
    assert.ok(v4, 'a listener on 127.0.0.1');
    const v6 = await listen('::1', v4.port, { otherUser: v6Other });
    if (v6) return { v4, v6 };
    await v4.close();
  }
  return null;
}

const skipNative = (() => {
  if (onWindows) return 'natively only: under Wine see the test below';
  if (process.getuid() !== 0) return 'starting a listener under another uid needs root (CI runs as root)';
  if (spawnSync('setpriv', ['--version']).status !== 0) return 'setpriv (util-linux) is not installed';
  return false;
})();

const refusal = (port) => `the program listening on 127.0.0.1:${port} belongs to another user`;
const message = (id) => `{"jsonrpc":"2.0","id":${id},"method":"notes/list"}`;

test('another user\'s listener on the endpoint\'s port gets no byte of the probe, which fails as refused',
  { skip: skipNative }, async (t) => {
    const other = await listen('127.0.0.1', 0, { otherUser: true });
    t.after(() => other.close());
    const status = `http://127.0.0.1:${other.port}/api/v1/status`;
    const run = await runBridge({ ZANDREL_HTTP_URL: `http://127.0.0.1:${other.port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-Peer-q7Lr' },
      message(1) + '\n', { secrets: ['tok-Peer-q7Lr'] });
    assert.equal(run.code, 1, runInfo(run));
    assert.equal(fatalLine(run), `zandrel-mcp: Zandrel Notes is not reachable at ${status}: ${status}: ` +
      `Connection Failed: Connect error: ${refusal(other.port)}: ${refusal(other.port)}`);
    assert.equal(run.out, '');
    assert.equal(other.sawBytes, false, 'the other user\'s listener was sent bytes');
  });

test('a forward to another user\'s listener that took the port after start-up is an error reply; ours, back, answers the next',
  { skip: skipNative }, async (t) => {
    const ours = await listen('127.0.0.1', 0, { otherUser: false });
    t.after(() => ours.close());
    const port = ours.port;
    const session = new BridgeSession({ ZANDREL_HTTP_URL: `http://127.0.0.1:${port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-Peer-q7Lr' },
      { secrets: ['tok-Peer-q7Lr'] });
    t.after(() => session.kill());
    session.send(message(1) + '\n');
    assert.equal(await session.nextLine(), message(1));
    await ours.close();

    const other = await listen('127.0.0.1', port, { otherUser: true });
    assert.ok(other, `port ${port} taken again by the other user`);
    t.after(() => other.close());
    session.send(message(2) + '\n');
    assert.equal(await session.nextLine(),
      errorReply(2, `HTTP error: http://127.0.0.1:${port}/api/v1/mcp: Connection Failed: Connect error: ${refusal(port)}`));
    assert.equal(other.sawBytes, false, 'the other user\'s listener was sent bytes');
    await other.close();

    const back = await listen('127.0.0.1', port, { otherUser: false });
    assert.ok(back, `port ${port} taken again by us`);
    t.after(() => back.close());
    session.send(message(3) + '\n');
    assert.equal(await session.nextLine(), message(3));
    const run = await session.end();
    assert.deepEqual([run.code, run.stderr], [0, ''], runInfo(run));
    assert.deepEqual(back.requests, [{ line: 'POST /api/v1/mcp HTTP/1.1', token: true }]);
  });

test('localhost reaches our listener whichever of 127.0.0.1 and ::1 another user holds', { skip: skipNative }, async (t) => {
  const cases = [
    { name: '127.0.0.1 another user\'s, ::1 ours: the next address', v4Other: true, v6Other: false },
    { name: '127.0.0.1 ours, ::1 another user\'s', v4Other: false, v6Other: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const both = await listenOnBoth(c);
      if (!both) return t.skip('no port free on both 127.0.0.1 and ::1 (or no IPv6 loopback)');
      t.after(() => Promise.all([both.v4.close(), both.v6.close()]));
      const [ours, other] = c.v4Other ? [both.v6, both.v4] : [both.v4, both.v6];
      const run = await runBridge({ ZANDREL_HTTP_URL: `http://localhost:${both.v4.port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-Peer-q7Lr' },
        message(1) + '\n', { secrets: ['tok-Peer-q7Lr'] });
      assert.deepEqual([run.code, run.stderr], [0, ''], runInfo(run));
      assert.equal(run.out, message(1) + '\n');
      assert.deepEqual(ours.requests, [
        { line: 'GET /api/v1/status HTTP/1.1', token: false },
        { line: 'POST /api/v1/mcp HTTP/1.1', token: true },
      ]);
      assert.equal(other.sawBytes, false, 'the other user\'s listener was sent bytes');
    });
  }
});

// Wine lists the sockets of a program that is no Windows program under
// process 0, "no owner", and such a listener is accepted: the probe and a
// forward reach it.
test('under Wine a listener the system names no owner for is reached', { skip: !onWindows && 'under Wine only' }, async (t) => {
  const listener = await listen('127.0.0.1', 0, { otherUser: false });
  t.after(() => listener.close());
  const run = await runBridge({ ZANDREL_HTTP_URL: `http://127.0.0.1:${listener.port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-Peer-q7Lr' },
    message(1) + '\n', { secrets: ['tok-Peer-q7Lr'], timeoutMs: 60000 });
  assert.deepEqual([run.code, run.stderr], [0, ''], runInfo(run));
  assert.equal(run.out, message(1) + '\n');
  assert.equal(listener.requests.length, 2);
});
