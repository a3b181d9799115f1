// Name resolution that never ends: the bridge must give up on it within the
// connection limit, with a resolution failure, both in the start-up probe
// (a fatal line) and in a forward (an error reply, and the loop goes on).
// The test's name server decides when a held query is answered, so what a
// message meets does not depend on when the system's resolver gives up.
// Waits out the 30-second connection limit three times, two of them side
// by side.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Endpoint, appLike } from './endpoint.mjs';
import { runBridge, BridgeSession, fatalLine, errorReply } from './bridge.mjs';
import { NameServer, withResolverFile, resolverFileUnavailable } from './resolver.mjs';

const unavailable = resolverFileUnavailable();
if (unavailable) console.log(`# resolver tests skipped: ${unavailable}`);

const HOST = 'notes.zandrel.test';
const PASSWORD = 'dns-s3cret-pw';

// Runs `fn` with a name server of its own and the words that run a program
// with it as the only resolver.
async function withNameServer(fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-resolv-'));
  const dns = await NameServer.start();
  try {
    return await fn(dns, withResolverFile(dns.writeResolverFile(dir)));
  } finally {
    await dns.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

describe('a resolver that never answers', { skip: unavailable ?? false, concurrency: true }, () => {
  test('the probe fails as a resolution failure that timed out', () => withNameServer(async (dns, wrap) => {
    dns.hold();
    const url = `http://agent:${PASSWORD}@${HOST}:9721/api/v1/mcp`;
    const run = await runBridge({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, '{"id":1}\n', { wrap, timeoutMs: 120000 });
    const su = `http://agent@${HOST}:9721/api/v1/status`;
    assert.deepEqual([run.code, run.out], [1, ''], run.stderr);
    assert.equal(fatalLine(run), `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: Dns Failed: ` +
      `resolve dns name '${HOST}:9721': name resolution timed out: name resolution timed out`);
    assert.ok(!run.stderr.includes(PASSWORD) && !run.out.includes(PASSWORD));
    assert.ok(dns.queries > 0, 'the bridge asked the test\'s name server');
  }));

  // A forward whose lookup is held fails by the connection limit. The bridge
  // runs one lookup per name at a time, so the next message meets that same
  // lookup while it is under way (even where a fresh one would be answered),
  // and a fresh one, or the held one answered, once the name server answers.
  const timedOut = (id, port) => errorReply(id, `HTTP error: http://agent@${HOST}:${port}/api/v1/mcp: ` +
    `Dns Failed: resolve dns name '${HOST}:${port}': name resolution timed out`);
  const rows = [
    {
      name: 'the next message while the held lookup is under way waits for it and fails by its own limit',
      steps: (dns) => [
        ['{"id":1}', timedOut],
        [() => dns.answerNewOnly()],
        ['{"id":2}', timedOut],
        [() => dns.release()],
        ['{"id":3}', () => '{"id":3}'],
      ],
    },
    {
      name: 'the next message once the held lookup is answered goes through',
      steps: (dns) => [
        ['{"id":1}', timedOut],
        [() => dns.release()],
        ['{"id":2}', () => '{"id":2}'],
      ],
    },
  ];
  for (const row of rows) {
    test(`a forward fails with an error reply; ${row.name}`, () => withNameServer(async (dns, wrap) => {
      const ep = await Endpoint.start(appLike());
      try {
        const url = `http://agent:${PASSWORD}@${HOST}:${ep.port}/api/v1/mcp`;
        const session = new BridgeSession({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, { wrap, timeoutMs: 150000 });
        await ep.waitForRequests(1);  // the probe got through
        dns.hold();
        let delivered = 0;
        for (const [line, expected] of row.steps(dns)) {
          if (typeof line === 'function') {
            line();
            continue;
          }
          session.send(`${line}\n`);
          const { id } = JSON.parse(line);
          assert.equal(await session.nextLine(), expected(id, ep.port), `the answer to ${line}`);
          if (expected(id, ep.port) === line) delivered++;
        }
        const run = await session.end();
        assert.deepEqual([run.code, run.stderr], [0, '']);
        assert.ok(!run.out.includes(PASSWORD));
        assert.equal(ep.posts.length, delivered, 'only the messages that went through reached the application');
      } finally {
        await ep.close();
      }
    }));
  }
});
