// The MCP Bundle (build/windows/zandrel-notes-<version>.mcpb), the packaging
// that desktop agent hosts install with one click, as the official mcpb tool
// reads it: a valid manifest of version 0.3 describing the bridge as a
// Windows binary server that takes its token from the secure store, with the
// agent endpoint as the user's one setting, and the bridge itself beside it.
// (tests/installer.test.mjs starts the server it describes under Wine.)
//
// ZANDREL_MCPB, ZANDREL_BUNDLE, ZANDREL_VERSION and ZANDREL_PACKAGING_STATE
// are set by tests/CMakeLists.txt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { mcpb, serverLaunch, unpackBundle } from './mcpb_bundle.mjs';

const env = process.env;
const state = path.join(env.ZANDREL_PACKAGING_STATE, 'mcpb');
fs.mkdirSync(state, { recursive: true });
const unpacked = path.join(state, 'unpacked');
const manifest = await unpackBundle(env.ZANDREL_MCPB, unpacked);

test('the MCP Bundle holds its manifest, the product\'s icon and the shipped bridge, nothing else', () => {
  assert.deepEqual(fs.readdirSync(unpacked).sort(), ['icon.png', 'manifest.json', 'zandrel_mcp.exe']);
  assert.ok(fs.readFileSync(path.join(unpacked, 'zandrel_mcp.exe'))
    .equals(fs.readFileSync(path.join(env.ZANDREL_BUNDLE, 'zandrel_mcp.exe'))), 'the bridge as built');
  // The manifest names the icon: a PNG of 256 by 256 pixels.
  assert.equal(manifest.icon, 'icon.png');
  const png = fs.readFileSync(path.join(unpacked, 'icon.png'));
  assert.ok(png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), 'a PNG file');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [256, 256]);
});

test('mcpb validate accepts the manifest, and refuses it without a required field', async (t) => {
  const cases = [
    ['the shipped manifest', manifest, 0],
    ['without an author', { ...manifest, author: undefined }, 1],
    ['with a server type the format does not know', { ...manifest, server: { ...manifest.server, type: 'exe' } }, 1],
  ];
  for (const [name, content, code] of cases) {
    await t.test(name, async () => {
      // Beside the icon it names, as in the bundle.
      const folder = path.join(state, name.replaceAll(' ', '-'));
      fs.mkdirSync(folder, { recursive: true });
      fs.copyFileSync(path.join(unpacked, 'icon.png'), path.join(folder, 'icon.png'));
      const file = path.join(folder, 'manifest.json');
      fs.writeFileSync(file, JSON.stringify(content, null, 2));
      const run = await mcpb(['validate', file]);
      assert.equal(run.code, code, run.out);
    });
  }
});

test('the manifest describes the bridge as a Windows binary server of this version, reading the secure store', () => {
  assert.equal(manifest.manifest_version, '0.3');
  assert.equal(manifest.version, env.ZANDREL_VERSION);
  assert.equal(manifest.server.type, 'binary');
  assert.equal(manifest.server.entry_point, 'zandrel_mcp.exe');
  assert.deepEqual(manifest.compatibility.platforms, ['win32']);
  // As an agent host launches it, with the user's settings left as they
  // come: the bridge beside the manifest, the secure store, and the
  // application's default endpoint.
  assert.deepEqual(serverLaunch(manifest, 'C:\\Agent\\Extensions\\zandrel-notes'), {
    command: 'C:\\Agent\\Extensions\\zandrel-notes/zandrel_mcp.exe',
    args: [],
    env: { ZANDREL_USE_KEYCHAIN: '1', ZANDREL_HTTP_URL: 'http://localhost:9721/api/v1/mcp' },
  });
  assert.equal(manifest.user_config.endpoint_url.type, 'string');
});
