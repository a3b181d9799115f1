// Signing what users download: with a code-signing certificate and key named
// in the environment (a throwaway self-signed pair made here, its key
// protected by a password in a file), packaging/make-packages.sh signs every
// .exe and .dll it ships, the uninstaller and the installer; osslsigncode
// verify checks each signature against that certificate, the uninstaller's
// after a silent install under Wine in a fresh prefix of this file's own.
// Without the variables nothing is signed, and packaging says so once. With a
// time-stamping server named too (one of the test's own, answering RFC 3161
// queries with OpenSSL's ts), every signature carries its time stamp.
//
// ZANDREL_BUNDLE, ZANDREL_VERSION and ZANDREL_PACKAGING_STATE are set by
// tests/CMakeLists.txt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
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

// A time-stamping authority of the test's own: RFC 3161 over HTTP on a free
// port of 127.0.0.1, each query answered by `openssl ts -reply` with a
// throwaway certificate for time stamping.
async function startTimeStampServer(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const tsaKey = path.join(dir, 'tsa-key.pem');
  const tsaCert = path.join(dir, 'tsa-cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', tsaKey, '-out', tsaCert, '-days', '2',
    '-subj', '/CN=Zandrel Notes throwaway time stamps', '-addext', 'extendedKeyUsage=critical,timeStamping'], { stdio: 'ignore' });
  const serial = path.join(dir, 'serial');
  fs.writeFileSync(serial, '01\n');
  const config = path.join(dir, 'tsa.cnf');
  fs.writeFileSync(config, [
    '[ tsa ]', 'default_tsa = this_tsa', '[ this_tsa ]', `serial = ${serial}`, 'crypto_device = builtin',
    `signer_cert = ${tsaCert}`, `signer_key = ${tsaKey}`, 'signer_digest = sha256', 'default_policy = 1.3.6.1.4.1.4146.2.3',
    'digests = sha1, sha256, sha384, sha512', 'accuracy = secs:1', 'ordering = yes', 'tsa_name = yes',
    'ess_cert_id_chain = no', 'ess_cert_id_alg = sha256', '',
  ].join('\n'));
  let queries = 0;
  const server = http.createServer((req, res) => {
    const body = [];
    req.on('data', (d) => body.push(d));
    req.on('end', () => {
      const n = ++queries;
      const query = path.join(dir, `query-${n}.tsq`);
      const reply = path.join(dir, `reply-${n}.tsr`);
      fs.writeFileSync(query, Buffer.concat(body));
      execFile('openssl', ['ts', '-reply', '-config', config, '-queryfile', query, '-out', reply], (error) => {
        if (error || req.headers['content-type'] !== 'application/timestamp-query') {
          res.writeHead(400).end();
          return;
        }
        res.writeHead(200, { 'Content-Type': 'application/timestamp-reply' }).end(fs.readFileSync(reply));
      });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    cert: tsaCert,
    queries: () => queries,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

test('with a time-stamping server named, every signature carries an RFC 3161 time stamp that verifies', async (t) => {
  const tsa = await startTimeStampServer(path.join(state, 'tsa'));
  t.after(() => tsa.close());
  const out = path.join(state, 'timestamped');
  const run = await pack(out, { ...signing, ZANDREL_SIGN_TIMESTAMP_URL: tsa.url });
  assert.equal(run.code, 0, run.out);

  const signed = [
    path.join(out, `zandrel-notes-setup-${env.ZANDREL_VERSION}.exe`),
    path.join(out, 'staging/uninstall.exe'),
    ...windowsPrograms(path.join(out, 'staging/payload')),
  ];
  assert.ok(tsa.queries() >= signed.length, `the server was asked ${tsa.queries()} times for ${signed.length} files`);
  const verifyWith = (file, tsaCa) => new Promise((resolve) => execFile('osslsigncode',
    ['verify', '-CAfile', cert, '-TSA-CAfile', tsaCa, '-in', file], { encoding: 'utf8' },
    (error, stdout, stderr) => resolve({ ok: !error, out: stdout + stderr })));
  for (const file of signed) {
    const verified = await verifyWith(file, tsa.cert);
    assert.ok(verified.ok && /Signature verification: ok/.test(verified.out), `${file}: ${verified.out}`);
    assert.match(verified.out, /Timestamp Server Signature verification: ok/, `${file}: ${verified.out}`);
    assert.match(verified.out, /Timestamp verified using:\s*-+\s*Signer #0:\s*Subject: \/CN=Zandrel Notes throwaway time stamps/,
      `${file} is time-stamped by the server: ${verified.out}`);
  }
  // The checks have teeth: the time stamp does not verify against another
  // authority's certificate, and an unstamped signature has none.
  const wrong = await verifyWith(signed[0], cert);
  assert.doesNotMatch(wrong.out, /Timestamp Server Signature verification: ok/);
  assert.match((await verify(installer)).out, /Timestamp is not available/);
});

test('a time-stamping setting that is no http(s) address is refused before anything is packed', async () => {
  const out = path.join(state, 'bad-timestamp');
  const run = await pack(out, { ...signing, ZANDREL_SIGN_TIMESTAMP_URL: 'ftp://example.invalid/tsa' });
  assert.notEqual(run.code, 0, run.out);
  assert.match(run.out, /ZANDREL_SIGN_TIMESTAMP_URL/);
  assert.equal(fs.existsSync(path.join(out, `zandrel-notes-setup-${env.ZANDREL_VERSION}.exe`)), false, 'nothing is packed');
});
