// Signing what users download: with a code-signing certificate and key named
// in the environment (a throwaway self-signed pair made here, its key
// protected by a password in a file), packaging/make-packages.sh signs every
// .exe and .dll it ships, the uninstaller and the installer; osslsigncode
// verify checks each signature against that certificate, the uninstaller's
// after a silent install under Wine in a fresh prefix of this file's own.
// Without the variables nothing is signed, and packaging says so once.
//
// ZANDREL_BUNDLE, ZANDREL_VERSION and ZANDREL_PACKAGING_STATE are set by
// tests/CMakeLists.txt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './bridge.mjs';
import { WinePrefix } from './wine_prefix.mjs';
import { unpackBundle } from './mcpb_bundle.mjs';

const env = process.env;
const state = path.join(env.ZANDREL_PACKAGING_STATE, 'signing');
fs.rmSync(state, { recursive: true, force: true });
fs.mkdirSync(state, { recursive: true });

const SUBJECT = 'Zandrel Notes throwaway signing test';
const PASSWORD = 'throwaway-Kq7-vW2p';
const cert = path.join(state, 'cert.pem');
const key = path.join(state, 'key.pem');
const passwordFile = path.join(state, 'key-password.txt');
fs.writeFileSync(passwordFile, `${PASSWORD}\n`);
execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-keyout', key, '-out', cert, '-days', '2',
  '-subj', `/CN=${SUBJECT}`, '-addext', 'extendedKeyUsage=codeSigning', '-passout', `file:${passwordFile}`],
{ stdio: 'ignore' });

// Packs the bundle into `out` with the given signing variables:
// { code, out } (the script's standard output and error together).
function pack(out, vars) {
  const runEnv = { ...env, ZANDREL_SIGN_CERT: '', ZANDREL_SIGN_KEY: '', ZANDREL_SIGN_PASSWORD_FILE: '', ...vars };
  return new Promise((resolve) => execFile(path.join(repoRoot, 'packaging/make-packages.sh'),
    [env.ZANDREL_BUNDLE, env.ZANDREL_VERSION, out], { env: runEnv, encoding: 'utf8' },
    (error, stdout, stderr) => resolve({ code: error ? error.code : 0, out: stdout + stderr })));
}

// osslsigncode verify against the throwaway certificate: { ok, out }.
function verify(file) {
  return new Promise((resolve) => execFile('osslsigncode', ['verify', '-CAfile', cert, '-in', file], { encoding: 'utf8' },
    (error, stdout, stderr) => resolve({ ok: !error, out: stdout + stderr })));
}

async function assertSignedByTheCertificate(file) {
  const run = await verify(file);
  assert.ok(run.ok && /Signature verification: ok/.test(run.out), `${file} carries a valid signature: ${run.out}`);
  assert.ok(run.out.includes(`Subject: /CN=${SUBJECT}`), `${file} is signed with the given certificate`);
}

const windowsPrograms = (folder) => fs.readdirSync(folder, { recursive: true })
  .filter((f) => /\.(exe|dll)$/i.test(f)).map((f) => path.join(folder, f));

const signing = { ZANDREL_SIGN_CERT: cert, ZANDREL_SIGN_KEY: key, ZANDREL_SIGN_PASSWORD_FILE: passwordFile };
const signedOut = path.join(state, 'signed');
const installer = path.join(signedOut, `zandrel-notes-setup-${env.ZANDREL_VERSION}.exe`);

test('with a certificate and key, every shipped program, the MCP Bundle\'s bridge and the installer are signed', async () => {
  const run = await pack(signedOut, signing);
  assert.equal(run.code, 0, run.out);
  assert.ok(!run.out.includes(PASSWORD), 'the key\'s password is never shown');
  assert.doesNotMatch(run.out, /not signing/);

  const shipped = windowsPrograms(path.join(signedOut, 'staging/payload'));
  assert.equal(shipped.length, windowsPrograms(env.ZANDREL_BUNDLE).length, 'every program of the bundle is staged');
  for (const file of [installer, ...shipped]) await assertSignedByTheCertificate(file);
  const unpacked = path.join(state, 'mcpb');
  await unpackBundle(path.join(signedOut, `zandrel-notes-${env.ZANDREL_VERSION}.mcpb`), unpacked);
  await assertSignedByTheCertificate(path.join(unpacked, 'zandrel_mcp.exe'));

  // The check has teeth: the unsigned bridge of the bundle fails it.
  assert.equal((await verify(path.join(env.ZANDREL_BUNDLE, 'zandrel_mcp.exe'))).ok, false);
});

test('the signed installer installs signed programs and a signed uninstaller', async (t) => {
  const prefix = new WinePrefix(path.join(state, 'machine'));
  t.after(() => prefix.stop());
  const install = await prefix.run([installer, '/S']);
  assert.equal(install.code, 0, install.stderr);
  const installDir = await prefix.unixPath(`${await prefix.windowsVariable('LOCALAPPDATA')}\\Programs\\Zandrel Notes`);
  const installed = windowsPrograms(installDir);
  assert.ok(installed.some((f) => path.basename(f) === 'uninstall.exe'), 'the uninstaller is installed');
  for (const file of installed) await assertSignedByTheCertificate(file);
});

test('without signing variables nothing is signed and packaging says so once; half a pair is refused', async (t) => {
  await t.test('neither variable set', async () => {
    const out = path.join(state, 'unsigned');
    const run = await pack(out, {});
    assert.equal(run.code, 0, run.out);
    assert.equal(run.out.match(/not signing/g)?.length, 1, run.out);
    assert.equal((await verify(path.join(out, `zandrel-notes-setup-${env.ZANDREL_VERSION}.exe`))).ok, false);
  });
  const cases = [
    ['a certificate without its key', { ZANDREL_SIGN_CERT: cert }, 'ZANDREL_SIGN_KEY is not set'],
    ['a key without its certificate', { ZANDREL_SIGN_KEY: key }, 'ZANDREL_SIGN_CERT is not set'],
    ['a certificate file that is not there', { ...signing, ZANDREL_SIGN_CERT: path.join(state, 'missing.pem') }, 'cannot read the certificate'],
  ];
  for (const [name, vars, message] of cases) {
    await t.test(name, async () => {
      const out = path.join(state, 'refused');
      const run = await pack(out, vars);
      assert.equal(run.code, 1, run.out);
      assert.ok(run.out.includes(message), run.out);
      assert.equal(fs.existsSync(path.join(out, `zandrel-notes-setup-${env.ZANDREL_VERSION}.exe`)), false, 'nothing is packed');
    });
  }
});
