// Start-up of the real bridge: endpoint configuration, token source, and the
// one probe of the application's status route, each ending in its fatal line
// or in forwarding.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Endpoint, appLike, reply, raw, silent, redirect, sequence, custom, normaliseHead, refusedPort } from './endpoint.mjs';
import { runBridge, fatalLine, CONNECTION_REFUSED, FILE_NOT_FOUND, platformPath, onWindows, runInfo } from './bridge.mjs';

const INIT = '{"jsonrpc":"2.0","id":1,"method":"initialize"}\n';

async function withEndpoint(handler, fn) {
  const ep = await Endpoint.start(handler);
  try {
    return await fn(ep);
  } finally {
    await ep.close();
  }
}

// A fatal start-up ending: status 1, the one line, and nothing on stdout.
function assertFatal(run, expected) {
  assert.equal(run.code, 1, `exit status; stderr: ${run.stderr}`);
  assert.equal(run.out, '', 'nothing on stdout');
  const line = fatalLine(run);
  if (expected instanceof RegExp) assert.match(line, expected);
  else assert.equal(line, expected);
  return line;
}

describe('endpoint and token configuration', () => {
  test('without a token only the token is reported: nothing else is tried', async () => {
    const port = await refusedPort();
    for (const [name, env] of [
      ['no variable set', {}],
      ['no application running at the endpoint', { ZANDREL_HTTP_URL: `http://127.0.0.1:${port}/api/v1/mcp` }],
    ]) {
      const run = await runBridge(env, INIT);
      assert.equal(fatalLine(run), 'zandrel-mcp: ZANDREL_TOKEN env var is not set: environment variable not found', name);
      assert.deepEqual([run.code, run.out], [1, ''], `${name}: ${runInfo(run)}`);
    }
  });

  test('an endpoint that does not end with the suffix is refused with the whole value', async () => {
    const cases = [
      'http://127.0.0.1:9721/api/v1/mcp/',
      'http://127.0.0.1:9721/api/v1/mcp?x=1',
      'http://127.0.0.1:9721/API/v1/MCP',
      'http://127.0.0.1:9721/api/v1/mc',
      '',
      ' http://127.0.0.1:9721/api/v1/mcp ',
    ];
    for (const url of cases) {
      // No token either: the endpoint is checked first.
      const run = await runBridge({ ZANDREL_HTTP_URL: url }, INIT);
      assertFatal(run, `zandrel-mcp: ZANDREL_HTTP_URL must end with /api/v1/mcp (got: ${url})`);
    }
  });

  test('a password in a rejected endpoint is left out of the message with its colon', async () => {
    const run = await runBridge({ ZANDREL_HTTP_URL: 'http://agent:hunter2pass@127.0.0.1:9721/api/v1/mcp/', ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
    const line = assertFatal(run, 'zandrel-mcp: ZANDREL_HTTP_URL must end with /api/v1/mcp (got: http://agent@127.0.0.1:9721/api/v1/mcp/)');
    assert.ok(!line.includes('hunter2pass'));
  });

  test('a password is left out of the shown URL in every spelling the URL parser takes', async () => {
    const port = await refusedPort();
    const pw = 'hunter2pass';
    // [spelling of the endpoint with the password, the same without it]
    const spellings = [
      [`http://agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `http://agent@127.0.0.1:${port}/api/v1/mcp`],
      [`HTTP://agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `HTTP://agent@127.0.0.1:${port}/api/v1/mcp`],
      [`http:\\\\agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `http:\\\\agent@127.0.0.1:${port}/api/v1/mcp`],
      [`http:/agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `http:/agent@127.0.0.1:${port}/api/v1/mcp`],
      [`http:agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `http:agent@127.0.0.1:${port}/api/v1/mcp`],
      [`Http:\\/agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `Http:\\/agent@127.0.0.1:${port}/api/v1/mcp`],
      [`http:///agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, `http:///agent@127.0.0.1:${port}/api/v1/mcp`],
      [` http://agent:${pw}@127.0.0.1:${port}/api/v1/mcp`, ` http://agent@127.0.0.1:${port}/api/v1/mcp`],
      [`http://agent:${pw}@127.0.0.1:${port}\\x/../api/v1/mcp`, `http://agent@127.0.0.1:${port}\\x/../api/v1/mcp`],
    ];
    for (const [url, shown] of spellings) {
      // Passing the suffix check, the probe fails and shows the status URL twice:
      // as configured, then in the HTTP client's normalised form.
      const run = await runBridge({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      assert.equal(run.code, 1, url);
      assert.equal(run.out, '', url);
      assert.ok(!run.stderr.includes(pw) && !run.out.includes(pw), run.stderr);
      const su = shown.replace('/api/v1/mcp', '/api/v1/status');
      const normalised = `http://agent@127.0.0.1:${port}/api/v1/status`;
      const line = fatalLine(run);
      const m = / Connect error: (.+)$/.exec(line);
      assert.ok(m, line);
      const refusal = m[1].slice(0, m[1].length / 2 - 1);
      assert.equal(line, `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${normalised}: Connection Failed: Connect error: ${refusal}: ${refusal}`);

      // Failing the suffix check, the whole value is shown, less the password.
      for (const [bad, badShown] of [[url + '/', shown + '/'], [url.replace('mcp', 'MCP'), shown.replace('mcp', 'MCP')]]) {
        const rejected = await runBridge({ ZANDREL_HTTP_URL: bad, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
        assert.deepEqual([rejected.code, rejected.out], [1, ''], bad);
        assert.equal(fatalLine(rejected), `zandrel-mcp: ZANDREL_HTTP_URL must end with /api/v1/mcp (got: ${badShown})`);
        assert.ok(!rejected.stderr.includes(pw), rejected.stderr);
      }
    }
  });

  test('control characters in a shown endpoint are escaped, so the report stays one line', async () => {
    const cases = [
      ['http://127.0.0.1:9721/api/v1/mcp\n', 'http://127.0.0.1:9721/api/v1/mcp\\n'],
      ['http://127.0.0.1:9721\n/api/v1/mcp/', 'http://127.0.0.1:9721\\n/api/v1/mcp/'],
      ['http://h/api/v1/mcp\r\nzandrel-mcp: forged second line', 'http://h/api/v1/mcp\\r\\nzandrel-mcp: forged second line'],
      ['\x1b[2Jhttp://h/\tapi/v1/mcp?', '\\u{1b}[2Jhttp://h/\\tapi/v1/mcp?'],
      ['http://agent:hunter2pass\n@127.0.0.1:9721/api/v1/mcp/', 'http://agent@127.0.0.1:9721/api/v1/mcp/'],
    ];
    for (const [url, shown] of cases) {
      const run = await runBridge({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      assert.deepEqual([run.code, run.out], [1, ''], JSON.stringify(url));
      assert.equal(fatalLine(run), `zandrel-mcp: ZANDREL_HTTP_URL must end with /api/v1/mcp (got: ${shown})`);
      assert.ok(!run.stderr.includes('hunter2pass'), run.stderr);
    }
    // A line feed that the URL parser drops passes the suffix check and shows in the probe's report.
    const port = await refusedPort();
    const run = await runBridge({ ZANDREL_HTTP_URL: `http://127.0.0.1:${port}\n/api/v1/mcp`, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
    assert.deepEqual([run.code, run.out], [1, '']);
    const line = fatalLine(run);
    const m = / Connect error: (.+)$/.exec(line);
    assert.ok(m, line);
    const refusal = m[1].slice(0, m[1].length / 2 - 1);
    assert.equal(line, `zandrel-mcp: Zandrel Notes is not reachable at http://127.0.0.1:${port}\\n/api/v1/status: ` +
      `http://127.0.0.1:${port}/api/v1/status: Connection Failed: Connect error: ${refusal}: ${refusal}`);
  });


  test('the secure store is chosen only by exactly "1"; otherwise the environment token is sent', async () => {
    await withEndpoint(appLike(), async (ep) => {
      for (const value of ['', '0', 'true', 'yes', '01', ' 1', '1 ']) {
        ep.requests.length = 0;
        const run = await runBridge({
          ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'env-token', ZANDREL_USE_KEYCHAIN: value,
          ZANDREL_SECURE_STORE_PATH: '/nonexistent/store.dat',
        }, INIT);
        assert.equal(run.code, 0, `ZANDREL_USE_KEYCHAIN=${JSON.stringify(value)}: ${run.stderr}`);
        assert.equal(ep.posts[0].header('Authorization'), 'Bearer env-token');
      }
    });
  });

  test('the secure store as source ignores the environment token and fails on a missing store', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-store-'));
    try {
      const store = platformPath(path.join(dir, 'missing.dat'));
      await withEndpoint(appLike(), async (ep) => {
        const run = await runBridge({
          ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'env-token-not-used', ZANDREL_USE_KEYCHAIN: '1',
          ZANDREL_SECURE_STORE_PATH: store,
        }, INIT);
        const line = assertFatal(run, /^zandrel-mcp: failed to read token from OS secure store: /);
        if (onWindows) {
          const m = new RegExp(`^zandrel-mcp: failed to read token from OS secure store: read (.+): [^:]+ \\(os error (\\d+)\\)$`).exec(line);
          assert.ok(m, line);
          assert.equal(m[1], store);
          assert.equal(Number(m[2]), FILE_NOT_FOUND);
        }
        assert.equal(ep.requests.length, 0, 'the application is not contacted');
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('an empty store path fails the read and does not fall back to the default store', { skip: !onWindows && 'the store is protected by the Windows Data Protection API' }, async () => {
    const run = await runBridge({ ZANDREL_TOKEN: 'tok-7Hq2Wx', ZANDREL_USE_KEYCHAIN: '1', ZANDREL_SECURE_STORE_PATH: '' }, INIT);
    assertFatal(run, /^zandrel-mcp: failed to read token from OS secure store: read : .+ \(os error \d+\)$/);
  });

  test('a store that is not a protected blob fails to decrypt', { skip: !onWindows && 'the store is protected by the Windows Data Protection API' }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-store-'));
    try {
      const file = path.join(dir, 'flutter_secure_storage.dat');
      fs.writeFileSync(file, '{"agent-api-token":"plain-text-secret"}');
      const store = platformPath(file);
      const run = await runBridge({ ZANDREL_USE_KEYCHAIN: '1', ZANDREL_SECURE_STORE_PATH: store }, INIT,
        { secrets: ['plain-text-secret'] });
      const line = assertFatal(run, new RegExp('^zandrel-mcp: failed to read token from OS secure store: ' +
        `CryptUnprotectData on ${store.replaceAll('\\', '\\\\')}: CryptUnprotectData failed \\(LastError=\\d+\\)$`));
      assert.ok(!line.includes('plain-text-secret'));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('the token is sent exactly as set, also empty or with spaces', async () => {
    await withEndpoint(appLike(), async (ep) => {
      for (const token of ['', '  padded token  ', 'a+b/c=', 'x'.repeat(4000)]) {
        ep.requests.length = 0;
        const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: token }, INIT);
        assert.equal(run.code, 0, runInfo(run));
        const auth = ep.posts[0].head.split('\r\n').find((l) => l.startsWith('Authorization: '));
        assert.equal(auth, `Authorization: Bearer ${token}`);
      }
    });
  });

  test('the status URL replaces every occurrence of the endpoint path', async () => {
    await withEndpoint((req) => reply(200, req.method === 'GET' ? 'up' : req.body), async (ep) => {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url('/api/v1/mcp/x/api/v1/mcp'), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      assert.equal(run.code, 0, runInfo(run));
      assert.deepEqual(ep.requests.map((r) => `${r.method} ${r.target}`),
        ['GET /api/v1/status/x/api/v1/status', 'POST /api/v1/mcp/x/api/v1/mcp']);
    });
  });
});

describe('probe of the status route', () => {
  test('the probe is a bare GET: no token, no content type, no body', async () => {
    await withEndpoint(appLike(), async (ep) => {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'probe-must-not-see-this' }, '');
      assert.equal(run.code, 0, runInfo(run));
      assert.equal(run.out, '');
      assert.equal(run.stderr, '');
      assert.equal(ep.requests.length, 1);
      assert.equal(normaliseHead(ep.requests[0], ep.port),
        'GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: UA\r\nAccept: */*');
      assert.match(ep.requests[0].header('User-Agent'), /^[ -~]+$/);
      assert.equal(ep.requests[0].body.length, 0);
    });
  });

  test('credentials in the endpoint URL reach only the probe, as Basic, and never the output', async () => {
    // The forward gets garbage, so its error reply shows the endpoint URL.
    await withEndpoint(appLike([raw('garbage\r\n\r\n')]), async (ep) => {
      const url = `http://agent:s3cret-pw@127.0.0.1:${ep.port}/api/v1/mcp`;
      const run = await runBridge({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'bearer-tok' }, INIT);
      assert.equal(run.code, 0, runInfo(run));
      const [probe, post] = ep.requests;
      assert.deepEqual(probe.headers.map(([k]) => k), ['Host', 'User-Agent', 'Accept', 'Authorization']);
      assert.equal(probe.header('Authorization'), `Basic ${Buffer.from('agent:s3cret-pw').toString('base64')}`);
      assert.equal(post.header('Authorization'), 'Bearer bearer-tok');
      assert.ok(JSON.parse(run.out).error.message.startsWith(`zandrel-mcp forward error: HTTP error: http://agent@127.0.0.1:${ep.port}/api/v1/mcp: `), run.out);
      assert.ok(!run.out.includes('s3cret-pw') && !run.stderr.includes('s3cret-pw'), run.out);
    });
    const port = await refusedPort();
    const run = await runBridge({ ZANDREL_HTTP_URL: `http://agent:s3cret-pw@127.0.0.1:${port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
    const line = assertFatal(run, /./);
    const su = `http://agent@127.0.0.1:${port}/api/v1/status`;
    assert.ok(line.startsWith(`zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: Connection Failed: `), line);
    assert.ok(!line.includes('s3cret-pw'), line);
  });

  test('a 200 passes without its body being read, and forwarding starts', async () => {
    // The status answer announces more body than it sends and keeps the
    // connection open: a bridge that read it would wait forever.
    const handler = (req) => (req.method === 'GET'
      ? custom((sock) => { sock.write('HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npartial'); })
      : reply(200, req.body));
    await withEndpoint(handler, async (ep) => {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      assert.equal(run.code, 0, runInfo(run));
      assert.equal(run.out, INIT);
    });
  });

  test('each answer of the status route other than 200 stops the bridge with its own line', async () => {
    const cases = [
      { answer: reply(204), line: (su) => `zandrel-mcp: Zandrel Notes at ${su} returned HTTP 204` },
      { answer: reply(300, 'choose'), line: (su) => `zandrel-mcp: Zandrel Notes at ${su} returned HTTP 300` },
      { answer: reply(201, 'created'), line: (su) => `zandrel-mcp: Zandrel Notes at ${su} returned HTTP 201` },
      { answer: reply(401, 'no'), line: (su) => `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: status code 401` },
      { answer: reply(404, ''), line: (su) => `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: status code 404` },
      { answer: reply(503, 'down'), line: (su) => `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: status code 503` },
    ];
    for (const { answer, line } of cases) {
      await withEndpoint(sequence([answer]), async (ep) => {
        const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
        assertFatal(run, line(ep.url('/api/v1/status')));
        assert.equal(ep.requests.length, 1, 'no message is forwarded');
      });
    }
  });

  test('interim 1xx heads before the status answer are passed over; 101 is final', async () => {
    const hints = 'HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n';
    const cont = 'HTTP/1.1 100 Continue\r\n\r\n';
    const cases = [
      { answer: raw(hints + 'HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nup'), code: 0, out: INIT, line: null },
      { answer: raw(cont + hints + 'HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nup'), code: 0, out: INIT, line: null },
      { answer: raw(cont + 'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n'), code: 1, out: '',
        line: (su) => `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: status code 404` },
      { answer: raw('HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nHTTP/1.1 200 OK\r\n\r\n'), code: 1, out: '',
        line: (su) => `zandrel-mcp: Zandrel Notes at ${su} returned HTTP 101` },
    ];
    for (const c of cases) {
      await withEndpoint(appLike(), async (ep) => {
        ep.handler = (req) => (req.method === 'GET' ? c.answer : reply(200, req.body));
        const url = `http://agent:s3cret-pw@127.0.0.1:${ep.port}/api/v1/mcp`;
        const run = await runBridge({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
        assert.equal(run.code, c.code, run.stderr);
        assert.equal(run.out, c.out);
        if (c.line) assert.equal(fatalLine(run), c.line(`http://agent@127.0.0.1:${ep.port}/api/v1/status`));
        else assert.equal(run.stderr, '');
        assert.ok(!run.stderr.includes('s3cret-pw'), run.stderr);
      });
    }
  });

  test('a redirected probe goes without the URL\'s credentials, to the same or another place', async () => {
    const other = await Endpoint.start(() => reply(200, 'up'));
    try {
      for (const location of ['/api/v1/status-moved', (ep) => other.url('/status'), () => `http://agent:other-pw@127.0.0.1:${other.port}/status`]) {
        other.requests.length = 0;
        await withEndpoint(appLike(), async (ep) => {
          const target = typeof location === 'function' ? location(ep) : location;
          ep.handler = (req) => (req.target === '/api/v1/status' ? redirect(302, target) : reply(200, req.body));
          const run = await runBridge({ ZANDREL_HTTP_URL: `http://agent:s3cret-pw@127.0.0.1:${ep.port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
          assert.deepEqual([run.code, run.out, run.stderr], [0, INIT, ''], target);
          const redirected = [...ep.requests, ...other.requests].find((r) => r.method === 'GET' && r.target !== '/api/v1/status');
          assert.ok(redirected, `the redirect to ${target} was followed`);
          assert.equal(redirected.header('Authorization'), undefined, target);
          assert.equal(ep.requests[0].header('Authorization'), `Basic ${Buffer.from('agent:s3cret-pw').toString('base64')}`);
        });
      }
    } finally {
      await other.close();
    }
  });

  test('a followed redirect of the probe names both URLs in the status text', async () => {
    await withEndpoint(sequence([redirect(302, '/elsewhere'), reply(404)]), async (ep) => {
      const su = ep.url('/api/v1/status');
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      assertFatal(run, `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${ep.url('/elsewhere')} (redirected from ${su}): status code 404`);
      assert.equal(ep.requests[1].target, '/elsewhere');
    });
  });

  test('a refused connection names the status URL and repeats the system error', async () => {
    const port = await refusedPort();
    const su = `http://127.0.0.1:${port}/api/v1/status`;
    const run = await runBridge({ ZANDREL_HTTP_URL: `http://127.0.0.1:${port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
    const line = assertFatal(run, /./);
    const m = new RegExp(`^zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: Connection Failed: Connect error: (.+ \\(os error (\\d+)\\)): (.+)$`).exec(line);
    assert.ok(m, line);
    assert.equal(Number(m[2]), CONNECTION_REFUSED);
    assert.equal(m[3], m[1], 'the system error follows once more');
  });

  test('a status route that stays silent past the probe limit stops the bridge', async () => {
    await withEndpoint(sequence([silent()]), async (ep) => {
      const su = ep.url('/api/v1/status');
      const started = Date.now();
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      const waited = Date.now() - started;
      const line = assertFatal(run, /./);
      assert.ok(line.startsWith(`zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: `), line);
      assert.match(line, /timed out/);
      // The limit is three seconds from the request, not shorter.
      assert.ok(waited >= 2900, `gave up after ${waited} ms`);
    });
  });

  test('a status route that answers within the probe limit passes', async () => {
    // Slow, yet well inside the three seconds, however long the bridge takes to start.
    const slowOk = custom((sock) => new Promise((r) => setTimeout(() => { sock.write('HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nup'); r(); }, 750)));
    await withEndpoint(appLike(), async (ep) => {
      ep.handler = (req) => (req.method === 'GET' ? slowOk : reply(200, req.body));
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
      assert.equal(run.code, 0, runInfo(run));
      assert.equal(run.out, INIT);
    });
  });

  test('an endpoint that is no URL passes the suffix check and fails in the probe', async () => {
    const run = await runBridge({ ZANDREL_HTTP_URL: '/api/v1/mcp', ZANDREL_TOKEN: 'tok-7Hq2Wx' }, INIT);
    const line = assertFatal(run, /^zandrel-mcp: Zandrel Notes is not reachable at \/api\/v1\/status: /);
    assert.match(line, /Bad URL|relative URL/i);
  });

  test('stdin closed right after a passing probe ends quietly with status 0', async () => {
    await withEndpoint(appLike(), async (ep) => {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' }, '');
      assert.deepEqual([run.code, run.out, run.stderr], [0, '', '']);
    });
  });
});
