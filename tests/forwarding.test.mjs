// The forwarding loop of the real bridge: lines in, POSTs on the wire,
// answers out, fatal endings.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Endpoint, appLike, reply, raw, chunked, normaliseHead, custom } from './endpoint.mjs';
import { runBridge, BridgeSession, fatalLine, runInfo, onWindows } from './bridge.mjs';

async function withApp(post, fn) {
  const ep = await Endpoint.start(appLike(post));
  try {
    return await fn(ep, { ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-123' });
  } finally {
    await ep.close();
  }
}

describe('the request on the wire', () => {
  test('one POST per message: header order, Host with port, token, length, body byte for byte', async () => {
    await withApp(undefined, async (ep, env) => {
      const body = '  {"jsonrpc":"2.0","id":"é","method":"x"}\t';
      const run = await runBridge(env, body + '\n');
      assert.equal(run.code, 0, runInfo(run));
      const [post] = ep.posts;
      assert.equal(normaliseHead(post, ep.port), [
        'POST /api/v1/mcp HTTP/1.1',
        'Host: 127.0.0.1:PORT',
        'User-Agent: UA',
        'Accept: */*',
        'Authorization: Bearer tok-123',
        'Content-Type: application/json',
        `Content-Length: ${Buffer.byteLength(body)}`,
      ].join('\r\n'));
      assert.equal(post.body.toString('utf8'), body);
      assert.equal(post.header('User-Agent'), ep.requests[0].header('User-Agent'), 'probe and forward use one client');
    });
  });

  test('a query in the endpoint URL stays on the request line', async () => {
    const ep = await Endpoint.start((req) => reply(200, req.method === 'GET' ? 'up' : req.body));
    try {
      // The suffix check wants the path last, so the query sits before it.
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url('/a?b=/api/v1/mcp'), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, '{}\n');
      assert.equal(run.code, 0, runInfo(run));
      assert.deepEqual(ep.requests.map((r) => r.target), ['/a?b=/api/v1/status', '/a?b=/api/v1/mcp']);
    } finally {
      await ep.close();
    }
  });

  test('every message gets a connection of its own, one at a time, in input order', async () => {
    // The first answer is slow: a bridge that overlapped or reordered
    // requests would show it here.
    let n = 0;
    const post = (req) => custom((sock) => new Promise((r) => setTimeout(() => {
      sock.write(`HTTP/1.1 200 OK\r\nContent-Length: ${req.body.length}\r\n\r\n`);
      sock.write(req.body, r);
    }, n++ === 0 ? 400 : 0)));
    await withApp(post, async (ep, env) => {
      const lines = ['{"id":1}', '{"id":2}', '{"id":3}'];
      const run = await runBridge(env, lines.join('\n') + '\n');
      assert.equal(run.code, 0, runInfo(run));
      assert.equal(run.out, lines.join('\n') + '\n');
      assert.equal(ep.maxInFlight, 1);
      const conns = ep.requests.map((r) => r.connId);
      assert.equal(new Set(conns).size, conns.length, 'no connection is reused, not even the probe\'s');
    });
  });
});

describe('reading lines from standard input', () => {
  test('line ends are trimmed, blank lines skipped, everything else kept', async () => {
    // The endpoint echoes each body, so stdout shows what was forwarded.
    const cases = [
      ['a1\n', 'a1'],
      ['a2\r\n', 'a2'],
      ['abc\r\r\n', 'abc'],
      ['\n', null],
      ['\r\n', null],
      ['\r\r\r\n', null],
      ['   \n', '   '],
      ['\t lead and trail \t\r\n', '\t lead and trail \t'],
      ['mid\rcarriage\n', 'mid\rcarriage'],
      // Text-mode input would stop at this byte (end of file on Windows).
      ['ctrl\x1aZ after\n', 'ctrl\x1aZ after'],
      ['{"ü":"€𝄞"}\n', '{"ü":"€𝄞"}'],
      ['last without line feed', 'last without line feed'],
    ];
    await withApp(undefined, async (ep, env) => {
      const run = await runBridge(env, cases.map(([input]) => input).join(''));
      assert.equal(run.code, 0, runInfo(run));
      const expected = cases.map(([, body]) => body).filter((b) => b !== null);
      assert.deepEqual(ep.posts.map((p) => p.body.toString('utf8')), expected);
      assert.equal(run.out, expected.map((b) => b + '\n').join(''));
      assert.equal(run.stderr, '');
    });
  });

  test('long lines pass whole, also with characters across read-buffer boundaries', async () => {
    // Multi-byte characters at every offset around the 8 KiB boundaries,
    // and one line of a megabyte.
    const mb = (n) => '{"pad":"' + 'é€𝄞x'.repeat(n) + '"}';
    const lines = [mb(1000), mb(2047), 'x'.repeat(8191), 'y'.repeat(8192), 'z'.repeat(8193), mb(100000)];
    await withApp(undefined, async (ep, env) => {
      const run = await runBridge(env, lines.join('\n') + '\n');
      assert.equal(run.code, 0, runInfo(run));
      assert.deepEqual(ep.posts.map((p) => p.body.toString('utf8')), lines);
      assert.equal(run.out, lines.join('\n') + '\n');
    });
  });

  test('input that is not UTF-8 stops the bridge; earlier replies stay written', async () => {
    const bad = [
      Buffer.from([0xff]),
      Buffer.from([0x80]),
      Buffer.from([0xc0, 0xaf]), // overlong "/"
      Buffer.from([0xed, 0xa0, 0x80]), // surrogate
      Buffer.from([0xf4, 0x90, 0x80, 0x80]), // above U+10FFFF
      Buffer.from([0xe2, 0x82]), // cut short before the line feed
    ];
    await withApp(undefined, async (ep, env) => {
      for (const b of bad) {
        ep.requests.length = 0;
        const input = Buffer.concat([Buffer.from('{"ok":1}\n{"x":"'), b, Buffer.from('"}\n{"never":1}\n')]);
        const run = await runBridge(env, input);
        const what = b.toString('hex');
        assert.equal(run.code, 1, what);
        assert.equal(fatalLine(run), 'zandrel-mcp: stream did not contain valid UTF-8', what);
        assert.equal(run.out, '{"ok":1}\n', what);
        assert.deepEqual(ep.posts.map((p) => p.body.toString()), ['{"ok":1}'], what);
      }
      // A last line that ends inside a character.
      const run = await runBridge(env, Buffer.from([0x7b, 0xe2, 0x82]));
      assert.equal(fatalLine(run), 'zandrel-mcp: stream did not contain valid UTF-8');
    });
  });
});

describe('writing the answers', () => {
  test('2xx bodies pass unchanged, empty ones as empty lines, 204 as nothing', async () => {
    const answers = [
      [reply(200, '{"a":1}'), '{"a":1}\n'],
      [reply(201, 'created'), 'created\n'],
      [reply(202, ''), '\n'],
      [reply(200, ''), '\n'],
      [reply(204), ''],
      // 204 is never read, whatever it announces; the connection stays open.
      [raw('HTTP/1.1 204 No Content\r\nContent-Length: 50\r\n\r\n', { close: false }), ''],
      [reply(200, 'carriage\rreturn\r'), 'carriage\rreturn\r\n'],
      [reply(200, Buffer.from([0x7b, 0xff, 0xfe, 0x7d])), Buffer.from([0x7b, 0xff, 0xfe, 0x7d, 0x0a])],
      [raw('HTTP/1.1 200 OK\r\n\r\nuntil the connection closes'), 'until the connection closes\n'],
      [raw('HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n0\r\n\r\n', { close: false }), 'abc\n'],
    ];
    await withApp(answers.map(([a]) => a), async (ep, env) => {
      const input = answers.map((_, i) => `{"id":${i}}\n`).join('');
      const run = await runBridge(env, input);
      assert.equal(run.code, 0, runInfo(run));
      assert.deepEqual(run.stdout, Buffer.concat(answers.map(([, o]) => Buffer.from(o))));
      assert.equal(ep.posts.length, answers.length);
    });
  });

  test('chunked bodies that arrive slowly and in pieces are joined', async () => {
    const pieces = ['{"jsonrpc":', '"2.0","id":1,', '"result":{"text":"', 'ü'.repeat(3000), '"}}'];
    await withApp([chunked(200, pieces, { delayMs: 50 })], async (ep, env) => {
      const run = await runBridge(env, '{"id":1}\n');
      assert.equal(run.code, 0, runInfo(run));
      assert.equal(run.out, pieces.join('') + '\n');
    });
  });

  test('a 2xx body holding a line feed stops the bridge and is not written', async () => {
    for (const body of ['{\n  "pretty": true\n}\n', '{"a":1}\n', '\n']) {
      await withApp([reply(200, '{"first":1}'), reply(200, body)], async (ep, env) => {
        const run = await runBridge(env, '{"id":1}\n{"id":2}\n{"id":3}\n');
        assert.equal(run.code, 1, JSON.stringify(body));
        assert.equal(fatalLine(run), 'zandrel-mcp: response body contains raw newline — violates MCP stdio spec');
        assert.equal(run.out, '{"first":1}\n');
        assert.equal(ep.posts.length, 2, 'no message after the fatal one');
      });
    }
  });

  test('answers wait for the message: the bridge replies before it reads on', async (t) => {
    await withApp(undefined, async (ep, env) => {
      const s = new BridgeSession(env);
      t.after(() => s.kill());
      s.send('{"id":"a"}\n');
      assert.equal(await s.nextLine(), '{"id":"a"}');
      s.send('{"id":"b"}');
      s.send('\n');
      assert.equal(await s.nextLine(), '{"id":"b"}');
      const run = await s.end();
      assert.deepEqual([run.code, run.stderr], [0, '']);
    });
  });
});

// An agent host always gives the bridge its three streams; a launcher may
// not. Each one missing has its one outcome, and no answer goes astray.
describe('started without a standard stream', () => {
  // Closes descriptor `fd` and runs the bridge's command given after it.
  const without = (fd) => ['sh', '-c', `exec ${fd}>&- "$@"`, 'sh'];
  // The system's text for writing to a stream that is not there.
  const missingStream = onWindows ? / \(os error 6\)$/ : /^Bad file descriptor \(os error 9\)$/;

  // Wine turns a closed descriptor 0 into a standard input handle whose
  // reads fail ("Invalid function"), not into a missing one.
  test('without input: the checks pass, nothing is forwarded, exit 0', { skip: onWindows && 'Wine gives a closed input a handle of its own' }, async () => {
    await withApp(undefined, async (ep, env) => {
      const run = await runBridge(env, '', { wrap: without(0) });
      assert.equal(run.code, 0, runInfo(run));
      assert.equal(run.out + run.stderr, '');
      assert.deepEqual(ep.requests.map((r) => r.method), ['GET']);
    });
  });

  test('without output: the first answer fails as a closed pipe, and no message follows it', async () => {
    await withApp(undefined, async (ep, env) => {
      const run = await runBridge(env, '{"id":1}\n{"id":2}\n', { wrap: without(1) });
      assert.equal(run.code, 1, runInfo(run));
      const line = fatalLine(run);
      assert.ok(line.startsWith('zandrel-mcp: ') && missingStream.test(line.slice('zandrel-mcp: '.length)), line);
      assert.equal(ep.posts.length, 1);
    });
  });

  test('without standard error: a fatal ending is its exit status alone', async () => {
    const run = await runBridge({ ZANDREL_HTTP_URL: 'http://127.0.0.1:9/api/v1/mcp', ZANDREL_TOKEN: 'tok-123' }, '', { wrap: without(2) });
    assert.equal(run.code, 1, runInfo(run));
    assert.equal(run.out, '');
  });
});
