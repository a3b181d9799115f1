// Failed forwards of the real bridge: each becomes one JSON-RPC error reply
// that echoes the message's id, and the loop goes on.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { Endpoint, appLike, reply, raw, redirect, cutShort, closeNow, normaliseHead } from './endpoint.mjs';
import { runBridge, BridgeSession, errorReply, CONNECTION_REFUSED, runInfo } from './bridge.mjs';

async function withApp(post, fn, token = 'tok-secret-42') {
  const ep = await Endpoint.start(appLike(post));
  try {
    return await fn(ep, { ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: token });
  } finally {
    await ep.close();
  }
}

// Sends every message of `cases` ({ message, answers: [...] , expected })
// through one bridge run and compares the output line by line. With
// `password`, the endpoint URL carries it, and it must show nowhere.
async function runCases(cases, check = () => {}, { password } = {}) {
  const answers = cases.flatMap((c) => c.answers);
  await withApp(answers, async (ep, env) => {
    if (password) env.ZANDREL_HTTP_URL = `http://agent:${password}@127.0.0.1:${ep.port}/api/v1/mcp`;
    const run = await runBridge(env, cases.map((c) => c.message + '\n').join(''));
    assert.equal(run.code, 0, runInfo(run));
    assert.equal(run.stderr, '');
    if (password) assert.ok(!run.out.includes(password), run.out);
    const lines = run.out.split('\n');
    assert.equal(lines.pop(), '', 'output ends with a line feed');
    assert.equal(lines.length, cases.length, run.out);
    cases.forEach((c, i) => assert.equal(lines[i], c.expected, `case ${i}: ${c.message}`));
    check(ep, run);
  });
}

describe('the id of the failed message comes back', () => {
  test('ids of every JSON type, written back by the bridge\'s own JSON rules', async () => {
    // The JSON rules are error_reply_test.cpp's table; here only what the pipes add: a line kept as it came, and raw UTF-8 and control bytes out.
    const table = [
      ['{"jsonrpc":"2.0","id":7,"method":"tools/list"}', '7'],
      ['{"jsonrpc":"2.0","id":"req-7","method":"x"}', '"req-7"'],
      ['{"jsonrpc":"2.0","method":"notifications/initialized"}', 'null'],
      ['not json at all', 'null'],
      ['[{"jsonrpc":"2.0","id":1,"method":"x"}]', 'null'],
      ['  {"id":3}  ', '3'],
      ['{"id":"\\u00e9\\ud834\\udd1e"}', '"é𝄞"'],
      ['{"id":"tab\\there\\u0001\\u001f\\u007f\\"q\\\\"}', '"tab\\there\\u0001\\u001f\u007f\\"q\\\\"'],
      ['{"id":"\\b\\f\\n\\r"}', '"\\b\\f\\n\\r"'],
    ];
    await runCases(table.map(([message, id]) => ({
      message, answers: [reply(500, '')], expected: errorReply(id, 'backend HTTP 500'),
    })));
  });
});

describe('statuses other than 2xx', () => {
  test('the status and the trimmed body text make the message', async () => {
    const table = [
      [reply(500, ''), 'backend HTTP 500'],
      [reply(500, ' \r\n\t \n'), 'backend HTTP 500'],
      [reply(401, '\n\n{"error":"bad token"}\n\n'), 'backend HTTP 401: {"error":"bad token"}'],
      [reply(500, 'first line\nsecond line\r\n'), 'backend HTTP 500: first line\nsecond line'],
      [reply(404, Buffer.from([0x6e, 0x6f, 0xff, 0x20, 0xc3])), 'backend HTTP 404: no\ufffd \ufffd'],
      [reply(503, 'Überlastet — später'), 'backend HTTP 503: Überlastet — später'],
      [reply(400, '\u3000\u00a0odd spaces\u2029\u0085'), 'backend HTTP 400: odd spaces'],
      [reply(429, 'x'.repeat(20000)), 'backend HTTP 429: ' + 'x'.repeat(20000)],
      [reply(302, 'no location'), 'backend HTTP 302: no location'],
      [redirect(307, '/elsewhere', 'temporary'), 'backend HTTP 307: temporary'],
      [redirect(308, '/elsewhere'), 'backend HTTP 308'],
      [redirect(300, '/elsewhere'), 'backend HTTP 300'],
      [redirect(304, '/elsewhere'), 'backend HTTP 304'],
    ];
    await runCases(table.map(([answer, message], i) => ({
      message: `{"id":${i}}`, answers: [answer], expected: errorReply(i, message),
    })), (ep) => assert.ok(ep.requests.every((r) => r.method !== 'GET' || r.target === '/api/v1/status'), 'no redirect followed'));
  });
});

describe('interim answers', () => {
  test('1xx heads before the final answer are passed over; 101 is final', async () => {
    const hints = 'HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n';
    const cont = 'HTTP/1.1 100 Continue\r\n\r\n';
    const final = (status, body) => `HTTP/1.1 ${status} X\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
    const table = [
      [raw(cont + final(200, '{"id":0,"result":"after 100"}')), '{"id":0,"result":"after 100"}'],
      [raw(hints + final(200, '{"id":1,"result":"after 103"}')), '{"id":1,"result":"after 103"}'],
      [raw(cont + 'HTTP/1.1 102 Processing\r\n\r\n' + hints + final(200, '"after three"')), '"after three"'],
      [raw(hints + final(500, 'boom')), errorReply(3, 'backend HTTP 500: boom')],
      [raw('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n' + final(200, '"lost"')), errorReply(4, 'backend HTTP 101')],
    ];
    await runCases(table.map(([answer, expected], i) => ({ message: `{"id":${i}}`, answers: [answer], expected })),
      () => {}, { password: 's3cret-pw' });
  });
});

describe('redirects', () => {
  test('a redirect is followed as a GET without body, content headers, token or the URL\'s credentials', async () => {
    const cases = [
      ...[301, 302, 303].map((status) => ({ name: `${status}`, status, location: '/moved?x=1', credentials: false })),
      { name: '302 from a URL with credentials', status: 302, location: '/moved', credentials: true },
    ];
    for (const c of cases) {
      await withApp([redirect(c.status, c.location), reply(200, '{"followed":true}')], async (ep, env) => {
        const url = `http://agent:s3cret-pw@127.0.0.1:${ep.port}/api/v1/mcp`;
        const run = await runBridge(c.credentials ? { ...env, ZANDREL_HTTP_URL: url } : env, '{"id":1,"method":"x"}\n');
        assert.deepEqual([run.code, run.out, run.stderr], [0, '{"followed":true}\n', ''], `${c.name}: ${runInfo(run)}`);
        const followed = ep.requests[2];
        // The head as the endpoint received it: no Authorization, no
        // Content-Type, no Content-Length.
        assert.equal(normaliseHead(followed, ep.port),
          `GET ${c.location} HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: UA\r\nAccept: */*`, c.name);
        assert.equal(followed.body.length, 0, c.name);
        assert.ok(!followed.raw.includes('tok-secret-42'), `${c.name}: the token stays behind`);
      });
    }
  });

  test('a redirect to another server is followed there, without the token', async () => {
    const other = await Endpoint.start(() => reply(200, '"from the other"'));
    try {
      await withApp([redirect(302, other.url('/landing'))], async (ep, env) => {
        const run = await runBridge(env, '{"id":1}\n');
        assert.equal(run.out, '"from the other"\n');
        assert.equal(other.requests.length, 1);
        assert.equal(other.requests[0].header('Host'), `127.0.0.1:${other.port}`);
        assert.ok(!other.requests[0].raw.includes('tok-secret-42'));
      });
    } finally {
      await other.close();
    }
  });

  test('four redirects are followed, the fifth is refused', async () => {
    const chain = (n, end) => [...Array.from({ length: n }, (_, i) => redirect(302, `/r${i + 1}`)), end];
    await runCases([
      { message: '{"id":"four"}', answers: chain(4, reply(200, '"arrived"')), expected: '"arrived"' },
    ]);
    await withApp(chain(5, reply(200, '"never"')), async (ep, env) => {
      const run = await runBridge(env, '{"id":"five"}\n');
      assert.equal(run.code, 0, runInfo(run));
      const { error, id } = JSON.parse(run.out);
      assert.equal(id, 'five');
      assert.equal(error.code, -32000);
      assert.match(error.message, new RegExp(`^zandrel-mcp forward error: HTTP error: http://127\\.0\\.0\\.1:${ep.port}/\\S*: Too Many Redirects: reached max redirects \\(5\\)$`));
      assert.equal(ep.posts.length, 1);
      assert.equal(ep.requests.length, 1 + 5, 'probe, the POST and four GETs');
    });
  });
});

describe('transport failures', () => {
  test('broken answers become error replies and the next message goes through', async () => {
    const url = (ep) => ep.url();
    const table = [
      [cutShort(200, 100, 'only ten b'), () => 'reading response body'],
      // Malformed chunk sizes.
      ...['zz', '-1', 'fffffffffffffffffffff', '', '0x3', '+3', '400'].map((size) =>
        [raw(`HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n${size}\r\nabc\r\n0\r\n\r\n`), () => 'reading response body']),
      [raw('SMTP ready\r\n\r\n'), (ep) => new RegExp(`^HTTP error: ${url(ep)}: Bad Status`)],
      [raw('HTTP/1.1 200 OK\r\nno colon here\r\n\r\n'), (ep) => new RegExp(`^HTTP error: ${url(ep)}: Bad Header`)],
      [closeNow(), (ep) => new RegExp(`^HTTP error: ${url(ep)}: \\S`)],
    ];
    const answers = table.flatMap(([a]) => [a, reply(200, '"recovered"')]);
    await withApp(answers, async (ep, env) => {
      const input = table.map((_, i) => `{"id":${i}}\n{"id":"ok${i}"}\n`).join('');
      const run = await runBridge(env, input);
      assert.equal(run.code, 0, runInfo(run));
      const lines = run.out.trimEnd().split('\n');
      assert.equal(lines.length, table.length * 2, run.out);
      table.forEach(([, expected], i) => {
        const { error, id } = JSON.parse(lines[2 * i]);
        assert.equal(id, i);
        const message = error.message.replace(/^zandrel-mcp forward error: /, '');
        const want = expected(ep);
        if (want instanceof RegExp) assert.match(message, want, `case ${i}`);
        else assert.equal(message, want, `case ${i}`);
        assert.equal(lines[2 * i + 1], '"recovered"');
      });
    });
  });

  test('a refused connection is answered with the system error and the loop goes on', async (t) => {
    await withApp(undefined, async (ep, env) => {
      const s = new BridgeSession(env);
      t.after(() => s.kill());
      s.send('{"id":"warm"}\n');
      assert.equal(await s.nextLine(), '{"id":"warm"}');
      await ep.stopListening();
      s.send('{"id":"refused"}\n');
      const { error, id } = JSON.parse(await s.nextLine());
      assert.equal(id, 'refused');
      const m = new RegExp(`^zandrel-mcp forward error: HTTP error: ${ep.url()}: Connection Failed: Connect error: .+ \\(os error (\\d+)\\)$`).exec(error.message);
      assert.ok(m, error.message);
      assert.equal(Number(m[1]), CONNECTION_REFUSED);
      await ep.listen();
      s.send('{"id":"back"}\n');
      assert.equal(await s.nextLine(), '{"id":"back"}');
      const run = await s.end();
      assert.deepEqual([run.code, run.stderr], [0, '']);
    });
  });

  test('a token that cannot be a header value fails every forward without showing it', async () => {
    for (const token of ['multi\nline-SECRETPART', 'tök-SECRETPART', 'ctl\u0001-SECRETPART']) {
      await withApp(undefined, async (ep, env) => {
        const run = await runBridge(env, '{"id":1}\n{"id":2}\n');
        assert.equal(run.code, 0, runInfo(run));
        const lines = run.out.trimEnd().split('\n').map((l) => JSON.parse(l));
        assert.deepEqual(lines.map((l) => l.id), [1, 2]);
        for (const { error } of lines) {
          assert.match(error.message, /^zandrel-mcp forward error: HTTP error: .*Bad Header.*invalid header 'authorization'/i);
        }
        assert.ok(!run.out.includes('SECRETPART') && !run.stderr.includes('SECRETPART'), run.out);
        assert.equal(ep.posts.length, 0, 'nothing is sent');
      }, token);
    }
  });
});

describe('an answer the endpoint sends before it has read the whole message', () => {
  // An endpoint that reads only the head of each POST, sends `answer` (or
  // nothing) and closes with the rest of the message unread, which resets
  // the connection while the bridge is still sending. Its status route is up.
  async function headOnlyEndpoint(answer) {
    const heads = [];
    const server = net.createServer((sock) => {
      sock.on('error', () => {});
      let got = Buffer.alloc(0);
      const onData = (d) => {
        got = Buffer.concat([got, d]);
        const end = got.indexOf('\r\n\r\n');
        if (end < 0) return;
        sock.off('data', onData);
        sock.pause();
        const head = got.subarray(0, end).toString('latin1');
        if (head.startsWith('GET /api/v1/status ')) {
          sock.end('HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nup');
          return;
        }
        heads.push(head);
        if (answer) sock.write(answer, () => sock.destroy());
        else sock.destroy();
      };
      sock.on('data', onData);
    });
    await new Promise((r) => server.listen({ port: 0, host: '127.0.0.1' }, r));
    const url = `http://127.0.0.1:${server.address().port}/api/v1/mcp`;
    return { heads, url, close: () => new Promise((r) => server.close(r)) };
  }

  // A message far larger than what the connection's buffers hold.
  const large = `{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"pad":"${'x'.repeat(32 * 1024 * 1024)}"}}\n`;

  test('a 413 sent after the head, before the endpoint closes, is the forward\'s answer', async () => {
    const ep = await headOnlyEndpoint('HTTP/1.1 413 Payload Too Large\r\nContent-Length: 9\r\n\r\n too big\n');
    try {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url, ZANDREL_TOKEN: 'tok-secret-42' }, large, { timeoutMs: 60000 });
      assert.deepEqual([run.code, run.out, run.stderr], [0, errorReply(7, 'backend HTTP 413: too big') + '\n', ''], runInfo(run));
      assert.equal(ep.heads.length, 1);
    } finally {
      await ep.close();
    }
  });

  test('an endpoint that closes without an answer fails the forward with the failed send', async () => {
    const ep = await headOnlyEndpoint(null);
    try {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url, ZANDREL_TOKEN: 'tok-secret-42' }, large, { timeoutMs: 60000 });
      assert.deepEqual([run.code, run.stderr], [0, ''], runInfo(run));
      const { error, id } = JSON.parse(run.out);
      assert.equal(id, 7);
      assert.match(error.message, new RegExp(`^zandrel-mcp forward error: HTTP error: ${ep.url}: Network Error: .+ \\(os error \\d+\\)$`));
    } finally {
      await ep.close();
    }
  });
});
