// The whole-exchange limit of a forward, waited out for real (about 31 s).
// Kept out of the quick suite; CTest runs it for the native build only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Endpoint, appLike, silent, custom, reply } from './endpoint.mjs';
import { runBridge } from './bridge.mjs';

// Both stalls run side by side, each in a bridge of its own, so the file
// waits out the limit once.
test('a stalled answer fails the forward after the limit; the next message starts afresh', async () => {
  const stalls = [
    // Nothing at all comes back.
    [silent(), (url) => new RegExp(`^zandrel-mcp forward error: HTTP error: ${url}: .*timed out`)],
    // The head comes in time, the body never completes.
    [custom((sock) => { sock.write('HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc'); return new Promise(() => {}); }),
      () => /^zandrel-mcp forward error: reading response body$/],
  ];
  await Promise.all(stalls.map(async ([stall, expected]) => {
    const ep = await Endpoint.start(appLike([stall, reply(200, '"fresh"')]));
    try {
      const run = await runBridge({ ZANDREL_HTTP_URL: ep.url(), ZANDREL_TOKEN: 'tok-7Hq2Wx' },
        '{"id":"stalled"}\n{"id":"next"}\n', { timeoutMs: 60000 });
      assert.equal(run.code, 0, run.stderr);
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
