// The real bridge against https endpoints: it trusts its built-in web roots
// alone, so a server whose certificate comes from the test authority made
// for this run fails the start-up probe with a certificate error, and a
// plain-HTTP server behind an https URL fails it with a handshake error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTlsServers } from './tls_servers.mjs';
import { runBridge, fatalLine } from './bridge.mjs';

const INIT = '{"jsonrpc":"2.0","id":1,"method":"initialize"}\n';

let servers;
before(async () => { servers = await startTlsServers(); });
after(async () => { await servers?.close(); });

test('the probe of an https endpoint fails with a text that says which check failed', async () => {
  const cases = [
    // Trusted by nothing the bridge knows: its roots are built in.
    { server: 'good', says: 'untrusted certificate' },
    // The chain is judged before the dates.
    { server: 'expired', says: 'untrusted certificate' },
    { server: 'plain', says: 'TLS handshake failed' },
  ];
  for (const c of cases) {
    const port = servers.ports[c.server];
    const su = `https://localhost:${port}/api/v1/status`;
    const run = await runBridge({
      ZANDREL_HTTP_URL: `https://localhost:${port}/api/v1/mcp`,
      ZANDREL_TOKEN: 'secret-token',
    }, INIT);
    assert.equal(run.code, 1, `${c.server}: exit status; stderr: ${run.stderr}`);
    assert.equal(run.out, '', `${c.server}: nothing on stdout`);
    const line = fatalLine(run);
    assert.ok(line.startsWith(`zandrel-mcp: Zandrel Notes is not reachable at ${su}: ${su}: Connection Failed: `),
      `${c.server}: ${line}`);
    assert.ok(line.includes(c.says), `${c.server}: ${line}`);
    assert.ok(!line.includes('secret-token'), `${c.server}: ${line}`);
  }
});
