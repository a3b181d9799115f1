// The whole-exchange limit of a forward, waited out for real (about 31 s).
// Kept out of the quick suite; CTest runs it for the native build only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Endpoint, appLike, silent, custom, reply, trickle } from './endpoint.mjs';
import { runBridge, runInfo } from './bridge.mjs';

// The stalls run side by side, each in a bridge of its own, so the file
// waits out the limit once.
test('a stalled answer fails the forward after the limit; the next message starts afresh', async () => {
  const stalls = [
    // Nothing at all comes back.
    [silent(), (url) => new RegExp(`^zandrel-mcp forward error: HTTP error: ${url}: .*timed out`)],
    // The head comes in time, the body never completes.
    [custom((sock) => { sock.write('HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc'); return new Promise(() => {}); }),
      () => /^zandrel-mcp forward error: reading response body$/],
    // Bytes keep coming, a little at a time, for longer than the limit: the
    // limit is on the whole exchange, not on the wait for each read.
    [trickle('', `HTTP/1.1 200 OK\r\nX-Slowly: ${'h'.repeat(100)}\r\nContent-Length: 2\r\n\r\n{}`),
      (url) => new RegExp(`^zandrel-mcp forward error: HTTP error: ${url}: Network Error: .*timed out reading response`)],
    [trickle('HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n', 'b'.repeat(100)),
      () => /^zandrel-mcp forward error: reading response body$/],
  ];
  await Promise.all(stalls.map(async ([stall, expected]) => {
    const ep = await Endpoint.start(appLike([stall, reply(200, '"fresh"')]));
    try {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' },
        '{"id":"stalled"}\n{"id":"next"}\n', { timeoutMs: 60000 });
      assert.equal(run.code, 0, runInfo(run));
      const [first, second] = run.out.trimEnd().split('\n');
      const { error, id } = JSON.parse(first);
      assert.equal(id, 'stalled');
      assert.match(error.message, expected(ep.url()));
      assert.equal(second, '"fresh"');
    } finally {
      await ep.close();
    }
  }));
});
