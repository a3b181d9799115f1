// Measures what naming the endpoint "localhost" (the default) costs beside
// the numeric 127.0.0.1, per message, and prints the figures; it asserts
// nothing.
//
//   node tests/bench/loopback_name_bench.mjs [BRIDGE_COMMAND]   (default: the native build)
//   node tests/bench/loopback_name_bench.mjs --wine             (the Windows build under Wine)
//   --rounds N   interleaved rounds (default 5), each 300 messages of 1 KB
//                through one bridge per host form; each figure is the median
//                over the rounds of each round's median
import os from 'node:os';
import { Endpoint, appLike } from '../endpoint.mjs';
import { commandFrom, bridgeEnv } from '../bridge.mjs';
import { LineSession, benchOptions, median, now } from './measure.mjs';

const { wine, rounds: ROUNDS, bridgeLine } = benchOptions();
const [cmd, ...args] = commandFrom(bridgeLine);
const MESSAGES = 300;

function message(id) {
  const head = `{"jsonrpc":"2.0","id":${id},"method":"tools/call","params":{"pad":"`;
  return head + 'x'.repeat(1024 - head.length - 3) + '"}}';
}

// The median time of one message through a bridge whose endpoint is `host`.
async function perMessage(ep, host) {
  const url = `http://${host}:${ep.port}/api/v1/mcp`;
  const bridge = new LineSession(cmd, args, bridgeEnv({ ZANDREL_HTTP_URL: url, ZANDREL_TOKEN: 'bench-token' }));
  await bridge.ask(message(0));
  const times = [];
  for (let i = 1; i <= MESSAGES; i++) {
    const t = now();
    await bridge.ask(message(i));
    times.push(now() - t);
  }
  await bridge.end();
  return median(times);
}

const ep = await Endpoint.start(appLike());
try {
  console.log(`bridge: ${bridgeLine}`);
  console.log(`machine: ${os.cpus()[0].model}, ${os.cpus().length} cores, ${os.type()} ${os.release()}, node ${process.version}`);
  console.log(`date: ${new Date().toISOString()}, load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}\n`);
  const numeric = [];
  const named = [];
  for (let round = 0; round < ROUNDS; round++) {
    numeric.push(await perMessage(ep, '127.0.0.1'));
    named.push(await perMessage(ep, 'localhost'));
  }
  const a = median(numeric);
  const b = median(named);
  console.log(`per message, 1 KB (median of ${ROUNDS} interleaved rounds of ${MESSAGES})`);
  console.log(`  127.0.0.1  ${(a * 1000).toFixed(0).padStart(6)} µs`);
  console.log(`  localhost  ${(b * 1000).toFixed(0).padStart(6)} µs   ratio ${(b / a).toFixed(2)}`);
} finally {
  await ep.close();
}
