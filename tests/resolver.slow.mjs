// Name resolution that never ends: the bridge must give up on it within the
// connection limit, with a resolution failure, both in the start-up probe
// (a fatal line) and in a forward (an error reply, and the loop goes on).
// Waits out the 30-second connection limit twice.
import { test, describe, before, after } from 'node:test';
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

describe('a resolver that never answers', { skip: unavailable ?? false }, () => {
  let dir;
  let dns;
  let wrap;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-resolv-'));
    dns = await NameServer.start();
    wrap = withResolverFile(dns.writeResolverFile(dir));
  });
  after(async () => {
    await dns?.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the probe fails as a resolution failure that timed out', async () => {
    dns.swallow = true;
    const url = `http://agent:${PASSWORD}@${HOST}:9721/api/v1/mcp`;
    const run = await runBridge({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, '{"id":1}\n', { wrap, timeoutMs: 120000 });
    const su = `http://agent@${HOST}:9721/api/v1/status`;
    assert.deepEqual([run.code, run.out], [1, ''], run.stderr);
    assert.equal(fatalLine(run), `zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: Dns Failed: ` +
      `resolve dns name '${HOST}:9721': name resolution timed out: name resolution timed out`);
    assert.ok(!run.stderr.includes(PASSWORD) && !run.out.includes(PASSWORD));
    assert.ok(dns.queries > 0, 'the bridge asked the test\'s name server');
  });

  test('a forward fails with an error reply and the next message goes through', async () => {
    dns.swallow = false;
    const ep = await Endpoint.start(appLike());
    try {
      const url = `http://agent:${PASSWORD}@${HOST}:${ep.port}/api/v1/mcp`;
      const session = new BridgeSession({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'tok-7Hq2Wx' }, { wrap, timeoutMs: 120000 });
      await ep.waitForRequests(1);  // the probe got through
      dns.swallow = true;
      session.send('{"id":1}\n');
      assert.equal(await session.nextLine(), errorReply(1, `HTTP error: http://agent@${HOST}:${ep.port}/api/v1/mcp: ` +
        `Dns Failed: resolve dns name '${HOST}:${ep.port}': name resolution timed out`));
      dns.swallow = false;
      session.send('{"id":2}\n');
      assert.equal(await session.nextLine(), '{"id":2}');
      const run = await session.end();
      assert.deepEqual([run.code, run.stderr], [0, '']);
      assert.ok(!run.out.includes(PASSWORD));
      assert.equal(ep.posts.length, 1, 'only the second message reached the application');
    } finally {
      await ep.close();
    }
  });
});
