// The default endpoint names the loopback host "localhost". The bridge
// resolves such names itself, to 127.0.0.1 and then ::1, so a message to
// "localhost" costs what one to 127.0.0.1 costs: no resolver thread and no
// call of the system's resolver per message. Natively only: the threads a
// process starts are counted by tracing its clone calls (strace).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { Endpoint, appLike } from './endpoint.mjs';
import { runBridge, onWindows, runInfo } from './bridge.mjs';

const COUNT = 100;
const message = (i) => `{"jsonrpc":"2.0","id":${i},"method":"notes/list"}`;

const noStrace = spawnSync('strace', ['-V']).status !== 0 && 'strace is not installed';

test(`${COUNT} messages to localhost start no thread, and the Host header names localhost`,
  { skip: (onWindows && 'threads are counted with strace on the native build') || noStrace }, async (t) => {
    const ep = await Endpoint.start(appLike());
    t.after(() => ep.close());
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-threads-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const trace = path.join(dir, 'clone.txt');
    const input = Array.from({ length: COUNT }, (_, i) => message(i) + '\n').join('');
    // LeakSanitizer (in the sanitizer build) starts a thread of its own at
    // exit; it is no thread of the bridge's.
    const run = await runBridge({ ZANDREL_HTTP_URL: `http://localhost:${ep.port}/api/v1/mcp`, ZANDREL_TOKEN: 'tok-Loop-x8Jd', ASAN_OPTIONS: 'detect_leaks=0' },
      input, { wrap: ['strace', '-qq', '-f', '-e', 'trace=clone,clone3', '-o', trace], timeoutMs: 60000 });
    assert.deepEqual([run.code, run.stderr], [0, ''], runInfo(run));
    assert.equal(run.out, Array.from({ length: COUNT }, (_, i) => message(i) + '\n').join(''));
    assert.equal(ep.posts.length, COUNT);
    assert.ok(ep.requests.every((r) => r.header('Host') === `localhost:${ep.port}`), 'the Host header shows the name as written');
    const clones = fs.readFileSync(trace, 'utf8').split('\n').filter((l) => /\bclone3?\(/.test(l));
    assert.deepEqual(clones, [], 'threads started');
  });
