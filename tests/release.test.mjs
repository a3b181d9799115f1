// The release files beside the installer, as whoever publishes or debugs a
// release meets them: the symbol file of each shipped binary, named by the
// binary's .gnu_debuglink and packed in the symbols zip, turning a crash
// address in the stripped zandrel_mcp.exe back into a function and a line;
// SHA256SUMS over every artefact; and the winget manifest of this version,
// valid by winget's own JSON schemas (tests/winget-schemas/).
//
// Set by tests/CMakeLists.txt: ZANDREL_INSTALLER, ZANDREL_MCPB,
// ZANDREL_BUNDLE, ZANDREL_SYMBOLS, ZANDREL_RELEASE_DIR, ZANDREL_VERSION,
// ZANDREL_ADDR2LINE, ZANDREL_NM and ZANDREL_PACKAGING_STATE.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import Ajv from 'ajv';
import addFormats from 'ajv-formats';
import YAML from 'yaml';
import { repoRoot } from './bridge.mjs';
import { peImage } from './pe_file.mjs';

const env = process.env;
const state = path.join(env.ZANDREL_PACKAGING_STATE, 'release');
fs.rmSync(state, { recursive: true, force: true });
fs.mkdirSync(state, { recursive: true });

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const shipped = fs.readdirSync(env.ZANDREL_BUNDLE).filter((f) => /\.(exe|dll)$/i.test(f)).sort();
const symbolFile = (name) => path.join(env.ZANDREL_SYMBOLS, `${name}.debug`);

test('each shipped binary names its symbol file by .gnu_debuglink, and the symbols zip holds exactly those files', () => {
  for (const name of shipped) {
    const { debugLink } = peImage(fs.readFileSync(path.join(env.ZANDREL_BUNDLE, name)));
    assert.deepEqual(debugLink, { file: `${name}.debug`, crc: zlib.crc32(fs.readFileSync(symbolFile(name))) }, name);
  }
  const zip = path.join(env.ZANDREL_RELEASE_DIR, `zandrel-notes-${env.ZANDREL_VERSION}-symbols.zip`);
  const unpacked = path.join(state, 'symbols');
  execFileSync('python3', ['-m', 'zipfile', '-e', zip, unpacked]);
  assert.deepEqual(fs.readdirSync(unpacked).sort(), shipped.map((n) => `${n}.debug`));
  for (const name of shipped) {
    assert.ok(fs.readFileSync(path.join(unpacked, `${name}.debug`)).equals(fs.readFileSync(symbolFile(name))), name);
  }
});

// addr2line's answer for an address: the function, then file:line.
function addr2line(file, address) {
  const out = execFileSync(env.ZANDREL_ADDR2LINE, ['-f', '-C', '-e', file, `0x${address.toString(16)}`], { encoding: 'utf8' });
  const [fn, where] = out.trim().split('\n');
  return { fn, where };
}

test('an address inside a known function of the stripped zandrel_mcp.exe is named, with file and line, from its symbol file', () => {
  const stripped = peImage(fs.readFileSync(path.join(env.ZANDREL_BUNDLE, 'zandrel_mcp.exe')));
  const symbols = symbolFile('zandrel_mcp.exe');
  // The symbol file describes this very image: the same base, entry point
  // and loaded sections at the same addresses.
  const layout = (image) => ({
    imageBase: image.imageBase,
    entryRva: image.entryRva,
    sections: image.sections.filter((s) => !/^\.(z?debug|gnu_debuglink)/.test(s.name))
      .map(({ name, virtualAddress, virtualSize }) => ({ name, virtualAddress, virtualSize })),
  });
  assert.deepEqual(layout(peImage(fs.readFileSync(symbols))), layout(stripped));

  // The entry point, read from the stripped program's own header.
  assert.equal(addr2line(symbols, stripped.imageBase + BigInt(stripped.entryRva)).fn, 'mainCRTStartup');

  // A crash address halfway into the bridge's own run_bridge (COFF symbols
  // have no size: it ends where the next symbol begins).
  const symbolsByAddress = execFileSync(env.ZANDREL_NM, ['-C', '-n', '--defined-only', symbols], { encoding: 'utf8', maxBuffer: 1 << 28 })
    .split('\n').map((line) => /^([0-9a-f]+) \w (.*)$/.exec(line)).filter(Boolean)
    .map(([, hex, name]) => ({ address: BigInt(`0x${hex}`), name }));
  const start = symbolsByAddress.find((s) => s.name === 'zandrel::run_bridge()').address;
  const end = symbolsByAddress.find((s) => s.address > start).address;
  const named = addr2line(symbols, start + (end - start) / 2n);
  assert.equal(named.fn, 'zandrel::run_bridge()');
  // Recorded under the fixed root, not where the tree was built.
  assert.match(path.posix.normalize(named.where), /^\/zandrel-notes\/bridge\/src\/app\/\w+\.cpp:\d+/);
});

test('SHA256SUMS lists the installer, the MCP Bundle and the symbols zip with their SHA-256', () => {
  const sums = fs.readFileSync(path.join(env.ZANDREL_RELEASE_DIR, 'SHA256SUMS'), 'utf8').trimEnd().split('\n')
    .map((line) => /^([0-9a-f]{64}) {2}(\S.*)$/.exec(line)?.slice(1, 3) ?? assert.fail(`line "${line}"`));
  const named = sums.map(([, file]) => file);
  for (const file of [path.basename(env.ZANDREL_INSTALLER), path.basename(env.ZANDREL_MCPB),
    `zandrel-notes-${env.ZANDREL_VERSION}-symbols.zip`]) {
    assert.ok(named.includes(file), `${file} in ${named.join(', ')}`);
  }
  for (const [digest, file] of sums) assert.equal(sha256(path.join(env.ZANDREL_RELEASE_DIR, file)), digest, file);
});

// winget's schemas, as winget-cli publishes them; "long" is its own format
// name for integers (return codes).
const ajv = new Ajv({ allErrors: true, strict: true });
addFormats(ajv);
ajv.addFormat('long', { type: 'number', validate: Number.isSafeInteger });
const SCHEMAS = path.join(repoRoot, 'tests/winget-schemas/1.12.0');
const validators = Object.fromEntries(['version', 'installer', 'defaultLocale'].map((type) =>
  [type, ajv.compile(JSON.parse(fs.readFileSync(path.join(SCHEMAS, `manifest.${type}.1.12.0.json`), 'utf8')))]));
function schemaErrors(type, manifest) {
  return validators[type](manifest) ? [] : validators[type].errors.map((e) => `${e.instancePath} ${e.message}`);
}

// A documentation address (the .example domain is reserved for them).
const DOWNLOAD_URL = 'https://downloads.example/zandrel-notes/';
const ID = 'Kestavon.ZandrelNotes';
const winget = path.join(state, 'winget');
execFileSync(path.join(repoRoot, 'packaging/write-winget-manifest.sh'),
  [env.ZANDREL_INSTALLER, env.ZANDREL_VERSION, DOWNLOAD_URL, winget]);
const read = (file) => YAML.parse(fs.readFileSync(path.join(winget, file), 'utf8'));
const manifests = {
  version: read(`${ID}.yaml`),
  installer: read(`${ID}.installer.yaml`),
  defaultLocale: read(`${ID}.locale.en-US.yaml`),
};

test('the winget manifest is the multi-file form of 1.12.0, valid by its schemas', () => {
  assert.deepEqual(fs.readdirSync(winget).sort(), [`${ID}.installer.yaml`, `${ID}.locale.en-US.yaml`, `${ID}.yaml`]);
  for (const [type, manifest] of Object.entries(manifests)) {
    assert.deepEqual(schemaErrors(type, manifest), [], type);
    assert.equal(manifest.ManifestType, type);
    assert.equal(manifest.ManifestVersion, '1.12.0');
    assert.equal(manifest.PackageIdentifier, ID);
    assert.equal(manifest.PackageVersion, env.ZANDREL_VERSION.replace('+', '.'));
  }
  assert.equal(manifests.version.DefaultLocale, manifests.defaultLocale.PackageLocale);
});

test('the schemas refuse a manifest that winget would refuse', () => {
  const { installer, defaultLocale } = manifests;
  const cases = [
    ['an installer type winget does not know', 'installer', { ...installer, InstallerType: 'nsis' }],
    ['no installer address', 'installer', { ...installer, Installers: [{ ...installer.Installers[0], InstallerUrl: undefined }] }],
    ['a digest that is no SHA-256', 'installer', { ...installer, Installers: [{ ...installer.Installers[0], InstallerSha256: 'abc' }] }],
    ['no licence', 'defaultLocale', { ...defaultLocale, License: undefined }],
  ];
  for (const [what, type, manifest] of cases) {
    assert.notDeepEqual(schemaErrors(type, JSON.parse(JSON.stringify(manifest))), [], what);
  }
});

test('the winget installer is this per-user NSIS installer, silent with /S, found by its uninstall entry', () => {
  const { installer } = manifests;
  assert.equal(installer.InstallerType, 'nullsoft');
  assert.equal(installer.Scope, 'user');
  assert.deepEqual(installer.InstallerSwitches, { Silent: '/S', SilentWithProgress: '/S', InstallLocation: '/D=<INSTALLPATH>' });
  assert.deepEqual(installer.ExpectedReturnCodes, [{ InstallerReturnCode: 3, ReturnResponse: 'packageInUse' }]);
  // What the installer writes as its uninstall entry (its key is the
  // product code); tests/installer.test.mjs reads that entry back.
  assert.deepEqual(installer.AppsAndFeaturesEntries, [
    { DisplayName: 'Zandrel Notes', Publisher: 'Kestavon LLC', DisplayVersion: env.ZANDREL_VERSION, ProductCode: 'Zandrel Notes' },
  ]);
  assert.deepEqual(installer.Installers, [{
    Architecture: 'x64',
    InstallerUrl: `${DOWNLOAD_URL}${path.basename(env.ZANDREL_INSTALLER).replace('+', '%2B')}`,
    InstallerSha256: sha256(env.ZANDREL_INSTALLER).toUpperCase(),
  }]);
  assert.equal(manifests.defaultLocale.Publisher, 'Kestavon LLC');
  assert.equal(manifests.defaultLocale.PackageName, 'Zandrel Notes');
});
