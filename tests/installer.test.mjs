// The installer as a user and an IT department meet it, under Wine, in a
// fresh prefix of this file's own (a new Windows account on a new machine):
// a silent install of the bundle into the user's program folder with a
// Start-menu shortcut and one uninstall entry, nothing machine-wide; the
// installed program serving its agent API, reached by the installed bridge
// as agent-config.json configures it and by the MCP Bundle's server; an
// upgrade refused while the program runs and then carried out (one entry,
// exactly the new version's files, the user's own files kept); installs
// that cannot finish (a folder that cannot be written, a disk that fills up
// half-way, the bridge kept running by an agent host), each leaving what
// was there and saying so by its exit code; agent-config.json for folders
// in any script; and a silent uninstall that leaves the user's data.
//
// Set by tests/CMakeLists.txt: ZANDREL_INSTALLER, ZANDREL_MCPB,
// ZANDREL_BUNDLE, ZANDREL_VERSION, ZANDREL_SHORTCUT_TARGET,
// ZANDREL_RUN_COMMAND_LINE, ZANDREL_DIALOG_CONTROL,
// ZANDREL_CLOSE_MAIN_WINDOW, and ZANDREL_PACKAGING_STATE (a folder of the
// build tree for this file's prefix and files).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { requireSdk } from './sdk.mjs';
import { bridgeEnv, repoRoot } from './bridge.mjs';
import { HostApp, winePath } from './host_app.mjs';
import { WinePrefix, WINE_RUN } from './wine_prefix.mjs';
import { IMAGE_FILE_MACHINE_AMD64, peIconGroups, peMachine, peManifest, peVersion } from './pe_file.mjs';
import { serverLaunch, unpackBundle } from './mcpb_bundle.mjs';
import { Endpoint, appLike } from './endpoint.mjs';

const { Client, StdioClientTransport } = await requireSdk();
const env = process.env;
const state = path.join(env.ZANDREL_PACKAGING_STATE, 'installer');
// A small disk left mounted by a run that was killed would keep the prefix
// below from being made anew.
for (const line of fs.readFileSync('/proc/mounts', 'utf8').split('\n')) {
  const [, where] = line.split(' ');
  if (where?.startsWith(`${state}/`)) execFileSync('umount', ['--lazy', where]);
}
const prefix = new WinePrefix(path.join(state, 'machine'));
after(() => prefix.stop());

// From the product's description: where a per-user install goes, what its
// uninstall entry is called and says, and the exit codes of a silent run
// (README, "Installing").
const PRODUCT = 'Zandrel Notes';
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zandrel Notes';
const EXIT_ERROR = 2;
const EXIT_IN_USE = 3;
const EXIT_NOT_WRITABLE = 4;
const EXIT_FOLDER_NOT_EMPTY = 5;
const EXIT_FOLDER_REFUSED = 6;
const INSTALLER_WRITES = ['agent-config.json', 'uninstall.exe'];

// Every file under `folder`, as sorted relative paths with forward slashes.
function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => path.relative(folder, path.join(e.parentPath ?? e.path, e.name)).replaceAll(path.sep, '/'))
    .sort();
}

// The install folder's files with their SHA-256, the uninstall entry and the
// shortcut: what a refused upgrade must leave as it was.
function snapshot(folder) {
  return Object.fromEntries(filesUnder(folder).map((f) =>
    [f, crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, f))).digest('hex')]));
}

// The Windows paths of this prefix's user, and where they are here.
let where;
async function paths() {
  if (where) return where;
  const localAppData = await prefix.windowsVariable('LOCALAPPDATA');
  const appData = await prefix.windowsVariable('APPDATA');
  const installDir = `${localAppData}\\Programs\\${PRODUCT}`;
  const shortcut = `${appData}\\Microsoft\\Windows\\Start Menu\\Programs\\${PRODUCT}.lnk`;
  const userData = `${appData}\\Kestavon LLC\\Zandrel Notes`;
  where = {
    installDir, shortcut, userData,
    installDirHere: await prefix.unixPath(installDir),
    shortcutHere: await prefix.unixPath(shortcut),
    userDataHere: await prefix.unixPath(userData),
    driveHere: await prefix.unixPath('C:\\'),
  };
  return where;
}

// The Start-menu shortcut's target and working folder, as the shell reads
// them: run()'s outcome with `lines`, [program, folder].
async function shortcutTarget() {
  const run = await prefix.runSaying([env.ZANDREL_SHORTCUT_TARGET, (await paths()).shortcut]);
  return { ...run, lines: run.stdout.trim().split(/\r?\n/) };
}

// The installed program started as its Start-menu shortcut starts it, on a
// free agent port.
async function startFromShortcut(stateName) {
  const [program, folder] = (await shortcutTarget()).lines;
  return HostApp.start({
    host: [WINE_RUN, program],
    closer: [WINE_RUN, env.ZANDREL_CLOSE_MAIN_WINDOW],
    cwd: await prefix.unixPath(folder),
    state: path.join(state, stateName),
    agentPort: '0',
  });
}

// What an install is, as the user and "Apps & features" see it: the files
// of its folder, its uninstall entry and the Start-menu shortcut's target;
// what an install that cannot finish must leave as it was.
async function installState(folderHere) {
  const p = await paths();
  const shortcut = fs.existsSync(p.shortcutHere)
    ? (await shortcutTarget()).stdout.trim()
    : undefined;
  return { files: snapshot(folderHere), entry: await prefix.registryValues(UNINSTALL_KEY), shortcut };
}

// Folders of drive C: that a test makes unwritable (immutable: root is not
// stopped by file modes) or puts on a small disk of their own (a tmpfs
// mount), to see installs fail as they do on a protected folder or a full
// disk. Both need root; a test that cannot have them skips. Each is undone
// when its test ends, also when the test fails. lockFolder returns the
// function that unlocks the folder at once, or undefined.
function lockFolder(t, here) {
  try {
    execFileSync('chattr', ['+i', here], { stdio: 'pipe' });
  } catch (e) {
    return undefined;
  }
  let locked = true;
  const unlock = () => {
    if (locked) execFileSync('chattr', ['-i', here]);
    locked = false;
  };
  t.after(unlock);
  return unlock;
}
function smallDisk(t, here, bytes) {
  fs.mkdirSync(here, { recursive: true });
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${bytes}`, 'zandrel-test-disk', here], { stdio: 'pipe' });
  } catch (e) {
    return false;
  }
  t.after(() => execFileSync('umount', ['--lazy', here]));
  return true;
}
const bundleBytes = () => filesUnder(env.ZANDREL_BUNDLE)
  .reduce((sum, f) => sum + fs.statSync(path.join(env.ZANDREL_BUNDLE, f)).size, 0);

// Installs silently into `folder` (as typed at a command prompt: /D= last
// and unquoted).
const installInto = (installer, folder) => runCommandLine(`"${winePath(installer)}" /S /D=${folder}`);

async function until(predicate, what, ms = 60000) {
  const start = performance.now();
  while (!(await predicate())) {
    if (performance.now() - start > ms) throw new Error(`never: ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

// A build of a later version, made as a release would be, from a bundle
// that no longer ships one file and ships one new one.
const DROPPED = 'share_plus_plugin.dll';
const ADDED = 'data/flutter_assets/NOTICES.Z';
const laterVersion = (() => {
  const m = /^(\d+)\.(\d+)\.(\d+)\+(\d+)$/.exec(env.ZANDREL_VERSION);
  assert.ok(m, `version ${env.ZANDREL_VERSION}`);
  return `${m[1]}.${m[2]}.${Number(m[3]) + 1}+${Number(m[4]) + 1}`;
})();
const laterBundle = path.join(state, 'later-bundle');
const laterInstaller = path.join(state, 'later', `zandrel-notes-setup-${laterVersion}.exe`);
before(async () => {
  fs.rmSync(laterBundle, { recursive: true, force: true });
  fs.cpSync(env.ZANDREL_BUNDLE, laterBundle, { recursive: true });
  fs.rmSync(path.join(laterBundle, DROPPED));
  fs.writeFileSync(path.join(laterBundle, ADDED), 'the notices of a later release\n');
  await new Promise((resolve, reject) => execFile(path.join(repoRoot, 'packaging/make-packages.sh'),
    [laterBundle, laterVersion, path.dirname(laterInstaller)], { env: { ...env, ZANDREL_SIGN_CERT: '', ZANDREL_SIGN_KEY: '' } },
    (error, stdout, stderr) => (error ? reject(new Error(`packing the later version failed: ${stderr}`)) : resolve())));
});

// The later installer's wizard, by its title (its message boxes carry the
// same), and dialog_control, which reads and presses a window's controls.
const WIZARD = `Zandrel Notes ${laterVersion} Setup`;
const dialog = (args) => prefix.runSaying([env.ZANDREL_DIALOG_CONTROL, ...args]);
// What a window titled so shows, once `predicate` holds for it.
async function windowShows(title, predicate, what) {
  const start = performance.now();
  for (;;) {
    const { stdout } = await dialog(['texts', title]);
    if (predicate(stdout)) return stdout;
    if (performance.now() - start > 60000) throw new Error(`${title} never showed ${what}; it shows: ${stdout}`);
    await new Promise((r) => setTimeout(r, 300));
  }
}
async function pressIn(title, control) {
  assert.equal((await dialog(['click', title, control])).code, 0, `${title} has a "${control}" control`);
}

// Runs a command line as Windows runs an uninstall entry's.
function runCommandLine(line) {
  return prefix.run([env.ZANDREL_RUN_COMMAND_LINE, line]);
}

const times = {};
after(() => console.log(`timings under Wine: ${Object.entries(times).map(([k, v]) => `${k} ${(v / 1000).toFixed(1)} s`).join(', ')}`));

test('the installer is a 64-bit Windows program whose manifest asks for no elevation', () => {
  const exe = fs.readFileSync(env.ZANDREL_INSTALLER);
  assert.deepEqual(peMachine(exe), { machine: IMAGE_FILE_MACHINE_AMD64, pe32Plus: true });
  const manifest = peManifest(exe);
  assert.ok(manifest, 'the installer carries a manifest');
  assert.match(manifest, /<requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"\s*\/>/);
  assert.doesNotMatch(manifest, /requireAdministrator|highestAvailable/);
});

// The product's face: every program the user meets carries the product's
// icon (the one made from packaging/art/zandrel-notes-icon.svg, compared
// image by image with the bridge's, whose sizes are the full set) and says
// what it is and which version it is. The uninstaller is read from the
// install below.
const ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256];
function iconImages(file) {
  const groups = peIconGroups(fs.readFileSync(file));
  assert.ok(groups.length > 0, `${file} carries an icon`);
  return Object.fromEntries(groups[0].images.map((i) => [i.width, i.bytes.toString('base64')]));
}
function assertProductFace(file, description) {
  const bridge = iconImages(path.join(env.ZANDREL_BUNDLE, 'zandrel_mcp.exe'));
  assert.deepEqual(Object.keys(bridge).map(Number), ICON_SIZES, 'the bridge\'s icon has every size');
  const images = iconImages(file);
  for (const [size, image] of Object.entries(images)) {
    assert.equal(image, bridge[size], `${path.basename(file)}: its ${size}-pixel image is the product's`);
  }
  const version = peVersion(fs.readFileSync(file));
  assert.equal(version?.fixed, env.ZANDREL_VERSION.replace('+', '.'), `${path.basename(file)}: fixed version`);
  assert.deepEqual(
    [version.strings.ProductName, version.strings.FileDescription, version.strings.ProductVersion],
    ['Zandrel Notes', description, env.ZANDREL_VERSION], path.basename(file));
}

test('the installer and the shipped programs carry the product\'s icon and version information', () => {
  assertProductFace(env.ZANDREL_INSTALLER, 'Zandrel Notes Setup');
  assertProductFace(path.join(env.ZANDREL_BUNDLE, 'zandrel_mcp.exe'), 'Zandrel Notes agent bridge');
  assertProductFace(path.join(env.ZANDREL_BUNDLE, 'zandrelnotes.exe'), 'Zandrel Notes');
  // The program's icon group keeps the four sizes of its window icons.
  assert.deepEqual(Object.keys(iconImages(path.join(env.ZANDREL_BUNDLE, 'zandrelnotes.exe'))).map(Number), [16, 32, 48, 256]);
});

test('a first install that cannot finish exits non-zero and leaves no program, shortcut or entry, and no file changed', async (t) => {
  const p = await paths();
  const drive = p.driveHere;
  const locked = path.join(drive, 'Locked');
  const small = path.join(drive, 'Small');
  const other = path.join(drive, 'Other Program');
  fs.mkdirSync(locked);
  const cases = [
    {
      // Another program's files, some with the names the installer writes.
      what: 'a folder holding another program\'s files', folder: 'C:\\Other Program', here: other, code: EXIT_FOLDER_NOT_EMPTY,
      prepare: () => {
        for (const f of ['uninstall.exe', 'agent-config.json', 'data/app.so', 'readme.txt']) {
          fs.mkdirSync(path.dirname(path.join(other, f)), { recursive: true });
          fs.writeFileSync(path.join(other, f), `the other program's ${f}\n`);
        }
        return true;
      },
    },
    { what: 'a folder that cannot be written to', folder: 'C:\\Locked\\Zandrel Notes', here: locked,
      prepare: () => lockFolder(t, locked), code: EXIT_NOT_WRITABLE },
    { what: 'a disk that fills up half-way', folder: 'C:\\Small\\Zandrel Notes', here: small,
      prepare: () => smallDisk(t, small, Math.floor(bundleBytes() / 2)), code: EXIT_ERROR },
  ];
  for (const c of cases) {
    if (!c.prepare()) {
      t.diagnostic(`skipped ${c.what}: this machine does not let the test make one (needs root)`);
      continue;
    }
    const before = snapshot(c.here);
    const install = await installInto(env.ZANDREL_INSTALLER, c.folder);
    assert.equal(install.code, c.code, `${c.what}: ${install.stderr}`);
    assert.deepEqual(snapshot(c.here), before, `${c.what}: no file is added, changed or removed`);
    assert.deepEqual(fs.readdirSync(c.here).filter((n) => n.startsWith(PRODUCT)), [], `${c.what}: no folder is left`);
    assert.equal(await prefix.registryValues(UNINSTALL_KEY), undefined, `${c.what}: no uninstall entry`);
    assert.equal(fs.existsSync(p.shortcutHere), false, `${c.what}: no shortcut`);
  }
});

// What an administrator may put after /D= that names no folder an install
// can go into: each is refused with its own exit code, and nothing changes
// (NSIS alone would install into the default folder and exit 0).
test('a folder given with /D= that cannot be used is refused with exit code 6, changing nothing', async () => {
  const p = await paths();
  const drive = p.driveHere;
  fs.writeFileSync(path.join(drive, 'afile.txt'), 'a file\n');
  fs.mkdirSync(path.join(drive, 'Blocked'), { recursive: true });
  fs.writeFileSync(path.join(drive, 'Blocked', PRODUCT), 'a file named as the folder would be\n');
  const localAppData = await prefix.windowsVariable('LOCALAPPDATA');
  const rows = [
    { what: 'a relative path', words: '/D=foo' },
    { what: 'a relative path upwards', words: '/D=..\\Zandrel Notes' },
    { what: 'an existing file', words: '/D=C:\\afile.txt' },
    { what: 'a file where the folder would be', words: '/D=C:\\Blocked\\Zandrel Notes' },
    { what: 'a drive\'s top', words: '/D=C:\\' },
    { what: 'a drive\'s top, quoted', words: '"/D=C:\\"' },
    { what: 'Windows\' system folder', words: '/D=C:\\windows\\system32' },
    { what: 'a path that leads into Windows\' folder', words: '/D=C:\\Tools\\..\\Windows\\Zandrel Notes' },
    { what: 'the user\'s local application data itself', words: `/D=${localAppData}` },
    { what: 'a character no folder name may hold', words: '/D=C:\\Tools\\Zandrel|Notes' },
  ];
  const topBefore = fs.readdirSync(drive).sort();
  const programsHere = path.dirname(p.installDirHere);
  const programsBefore = fs.existsSync(programsHere) ? fs.readdirSync(programsHere).sort() : [];
  for (const row of rows) {
    const run = await runCommandLine(`"${winePath(env.ZANDREL_INSTALLER)}" /S ${row.words}`);
    assert.equal(run.code, EXIT_FOLDER_REFUSED, `${row.what} (${row.words}): ${run.stderr}`);
    assert.deepEqual(fs.readdirSync(drive).sort(), topBefore, `${row.what}: nothing is made on drive C:`);
    const programsNow = fs.existsSync(programsHere) ? fs.readdirSync(programsHere).sort() : [];
    assert.deepEqual(programsNow, programsBefore, `${row.what}: nothing is installed into the default folder`);
    assert.equal(fs.existsSync(p.shortcutHere), false, `${row.what}: no shortcut`);
    assert.equal(await prefix.registryValues(UNINSTALL_KEY), undefined, `${row.what}: no uninstall entry`);
  }
  assert.equal(fs.readFileSync(path.join(drive, 'afile.txt'), 'utf8'), 'a file\n');
  fs.rmSync(path.join(drive, 'afile.txt'));
  fs.rmSync(path.join(drive, 'Blocked'), { recursive: true });
});

test('/? shows how to run the installer from a command line, and changes nothing', async () => {
  const p = await paths();
  const title = `Zandrel Notes ${env.ZANDREL_VERSION} Setup`;
  const run = prefix.run([env.ZANDREL_INSTALLER, '/?']);
  const text = await windowShows(title, (s) => s.includes('/D='), 'how to run it');
  assert.match(text, /\/S/);
  await pressIn(title, 'OK');
  assert.equal((await run).code, 0);
  assert.equal(await prefix.registryValues(UNINSTALL_KEY), undefined, 'no uninstall entry');
  assert.equal(fs.existsSync(p.installDirHere), false, 'nothing installed');
});

test('a silent install puts the bundle, a shortcut and one uninstall entry in the user\'s own places, nothing machine-wide', async () => {
  const p = await paths();
  const install = await prefix.run([env.ZANDREL_INSTALLER, '/S']);
  times['install'] = install.ms;
  assert.equal(install.code, 0, `silent install: ${install.stderr}`);

  assertProductFace(path.join(p.installDirHere, 'uninstall.exe'), 'Zandrel Notes Uninstaller');

  // The bundle, byte for byte, and what the installer writes itself.
  const bundleFiles = filesUnder(env.ZANDREL_BUNDLE);
  assert.deepEqual(filesUnder(p.installDirHere), [...bundleFiles, ...INSTALLER_WRITES].sort());
  for (const f of bundleFiles) {
    assert.ok(fs.readFileSync(path.join(p.installDirHere, f)).equals(fs.readFileSync(path.join(env.ZANDREL_BUNDLE, f))),
      `${f} is installed as built`);
  }

  const target = await shortcutTarget();
  assert.equal(target.code, 0, target.stderr);
  assert.deepEqual(target.lines, [`${p.installDir}\\zandrelnotes.exe`, p.installDir]);

  const values = await prefix.registryValues(UNINSTALL_KEY);
  const installedBytes = filesUnder(p.installDirHere)
    .reduce((sum, f) => sum + fs.statSync(path.join(p.installDirHere, f)).size, 0);
  assert.ok(Math.abs(values.EstimatedSize - installedBytes / 1024) < 1,
    `EstimatedSize ${values.EstimatedSize} KB for ${installedBytes} bytes installed`);
  delete values.EstimatedSize;
  assert.deepEqual(values, {
    DisplayName: PRODUCT,
    DisplayVersion: env.ZANDREL_VERSION,
    Publisher: 'Kestavon LLC',
    DisplayIcon: `${p.installDir}\\zandrelnotes.exe,0`,
    InstallLocation: p.installDir,
    UninstallString: `"${p.installDir}\\uninstall.exe" _?=${p.installDir}`,
    QuietUninstallString: `"${p.installDir}\\uninstall.exe" /S _?=${p.installDir}`,
    NoModify: 1,
    NoRepair: 1,
  });

  // Nothing for all users: no machine-wide key names the product, and no
  // program folder holds it.
  const machine = await prefix.registryExport('HKLM\\Software');
  assert.ok(machine.length > 1000, 'the export of HKLM\\Software holds the machine\'s keys');
  assert.doesNotMatch(machine, /zandrel|kestavon/i);
  for (const folder of ['C:\\Program Files', 'C:\\Program Files (x86)', 'C:\\ProgramData']) {
    const here = await prefix.unixPath(folder);
    assert.deepEqual(fs.readdirSync(here).filter((n) => /zandrel|kestavon/i.test(n)), [], folder);
  }
});

test('agent-config.json holds the server entry of this install, ready to paste', async () => {
  const p = await paths();
  const config = JSON.parse(fs.readFileSync(path.join(p.installDirHere, 'agent-config.json'), 'utf8'));
  assert.deepEqual(config, {
    mcpServers: {
      'zandrel-notes': { command: `${p.installDir}\\zandrel_mcp.exe`, env: { ZANDREL_USE_KEYCHAIN: '1' } },
    },
  });
});

// One installer or uninstaller at a time: while a wizard is open (on its
// first page, as a user may leave it), a silent install and the uninstall
// command exit 3 and change nothing, and a second wizard says what runs and
// offers Retry, which goes on once the first has ended.
test('while an installer runs, a second installer and the uninstaller change nothing: silent ones exit 3, a wizard says so and goes on at Retry once the first has ended', async () => {
  const p = await paths();
  const before = await installState(p.installDirHere);
  const FIRST = `Zandrel Notes ${env.ZANDREL_VERSION} Setup`;
  const shows = windowShows;
  // Cancel, and "Yes" to the question whether to quit.
  const quit = async (title, run) => {
    await pressIn(title, 'Cancel');
    await shows(title, (s) => s.includes('\tYes'), 'the question whether to quit');
    await pressIn(title, 'Yes');
    return (await run).code;
  };

  const first = prefix.run([env.ZANDREL_INSTALLER]);
  await shows(FIRST, (s) => s.includes(`Welcome to ${FIRST}`), 'its welcome page');

  const install = await prefix.run([laterInstaller, '/S']);
  assert.equal(install.code, EXIT_IN_USE, 'a silent install');
  const uninstall = await runCommandLine(before.entry.QuietUninstallString);
  assert.equal(uninstall.code, EXIT_IN_USE, 'the uninstall command');
  assert.deepEqual(await installState(p.installDirHere), before, 'nothing was changed');

  const second = prefix.run([laterInstaller]);
  await shows(WIZARD, (s) => s.includes(`Another ${PRODUCT} installer or uninstaller is running.`), 'that another one runs');
  await pressIn(WIZARD, 'Retry');
  await shows(WIZARD, (s) => s.includes('is running.'), 'the same while the first runs');
  assert.equal(await quit(FIRST, first), 1, 'cancelled by the user');
  await pressIn(WIZARD, 'Retry');
  await shows(WIZARD, (s) => s.includes(`Welcome to ${WIZARD}`), 'its welcome page once the first has ended');
  assert.equal(await quit(WIZARD, second), 1, 'cancelled by the user');
  assert.deepEqual(await installState(p.installDirHere), before, 'nothing was changed');
});

// The installed program, started as the shortcut starts it; it runs on
// through the refused upgrade below.
let host;
after(() => host?.kill());

// Connects the SDK client to a server started as an agent host starts it,
// and returns what the server said of itself.
async function initialize(command, args, vars) {
  const transport = new StdioClientTransport({ command, args, env: bridgeEnv(vars), stderr: 'pipe' });
  const stderr = [];
  transport.stderr.on('data', (d) => stderr.push(d));
  const client = new Client({ name: 'installer-test', version: '1.0.0' });
  try {
    await client.connect(transport, { timeout: 60000 });
    const tools = (await client.listTools()).tools.map((t) => t.name).sort();
    return { server: client.getServerVersion(), tools };
  } catch (e) {
    throw new Error(`${e.message}; server's standard error: ${Buffer.concat(stderr).toString()}`);
  } finally {
    await client.close();
  }
}

test('the installed program serves its agent API; the installed bridge and the MCP Bundle\'s server reach it with the secure store\'s token', async () => {
  const p = await paths();
  // The application's own port may be taken on this shared machine: it is
  // given a free one, and each agent set-up below is told that port's URL,
  // as a user tells it when the port was changed.
  host = await startFromShortcut('host');
  await host.waitForAgentApi();
  assert.ok(fs.existsSync(path.join(p.userDataHere, 'flutter_secure_storage.dat')),
    'the program keeps its token in the user\'s secure store');
  const expectedTools = ['create_note', 'list_notes', 'read_note', 'search_notes'];

  const entry = JSON.parse(fs.readFileSync(path.join(p.installDirHere, 'agent-config.json'), 'utf8')).mcpServers['zandrel-notes'];
  const viaConfig = await initialize(WINE_RUN, [entry.command], { ...entry.env, ZANDREL_HTTP_URL: host.endpointUrl });
  assert.equal(viaConfig.server.name, 'zandrel-notes');
  assert.deepEqual(viaConfig.tools, expectedTools);

  const unpacked = path.join(state, 'mcpb');
  const manifest = await unpackBundle(env.ZANDREL_MCPB, unpacked);
  const launch = serverLaunch(manifest, winePath(unpacked), { endpoint_url: host.endpointUrl });
  const viaBundle = await initialize(WINE_RUN, [launch.command, ...launch.args], launch.env);
  assert.equal(viaBundle.server.name, 'zandrel-notes');
  assert.deepEqual(viaBundle.tools, expectedTools);
});

test('while Zandrel Notes runs, a silent upgrade and the uninstall command end with exit code 3 and change nothing', async () => {
  const p = await paths();
  assert.ok(host, 'the installed program was started');
  assert.equal(host.exitCode, undefined, 'the installed program runs');
  const before = await installState(p.installDirHere);

  const upgrade = await prefix.run([laterInstaller, '/S']);
  assert.equal(upgrade.code, EXIT_IN_USE);
  // The command the README gives IT, as the entry holds it.
  const uninstall = await runCommandLine(before.entry.QuietUninstallString);
  assert.equal(uninstall.code, EXIT_IN_USE);

  assert.deepEqual(await installState(p.installDirHere), before);
  assert.equal(await host.close(), 0, 'the program closes as its close box closes it');
});

// Files a user put into the install folder, at its top and in a folder of
// the install's: they are the user's, and stay.
const USER_FILES = { 'my notes.txt': 'mine\n', 'data/my theme.json': '{"accent":"green"}\n' };
const writeUserFiles = (folder) => Object.entries(USER_FILES)
  .forEach(([f, text]) => fs.writeFileSync(path.join(folder, f), text));
function assertUserFilesKept(folder) {
  for (const [f, text] of Object.entries(USER_FILES)) {
    assert.equal(fs.readFileSync(path.join(folder, f), 'utf8'), text, `the user's ${f} is kept`);
  }
}

test('an upgrade leaves one uninstall entry, with the new version, exactly the new version\'s files and the user\'s own', async () => {
  const p = await paths();
  writeUserFiles(p.installDirHere);
  const upgrade = await prefix.run([laterInstaller, '/S']);
  times['upgrade'] = upgrade.ms;
  assert.equal(upgrade.code, 0, upgrade.stderr);

  const laterFiles = filesUnder(laterBundle);
  assert.ok(laterFiles.includes(ADDED) && !laterFiles.includes(DROPPED));
  assert.deepEqual(filesUnder(p.installDirHere), [...laterFiles, ...INSTALLER_WRITES, ...Object.keys(USER_FILES)].sort());
  assertUserFilesKept(p.installDirHere);
  assert.deepEqual(fs.readdirSync(path.dirname(p.installDirHere)).filter((n) => n.startsWith(PRODUCT)), [PRODUCT],
    'nothing of the earlier version is left beside it');
  for (const f of laterFiles) {
    assert.ok(fs.readFileSync(path.join(p.installDirHere, f)).equals(fs.readFileSync(path.join(laterBundle, f))), f);
  }

  const entries = (await prefix.run(['reg', 'query', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall', '/s'])).stdout
    .split(/\r?\n/).filter((line) => /^ {4}DisplayName {4}REG_SZ {4}Zandrel Notes$/.test(line));
  assert.equal(entries.length, 1, 'one uninstall entry');
  const values = await prefix.registryValues(UNINSTALL_KEY);
  assert.equal(values.DisplayVersion, laterVersion);
  assert.equal(values.InstallLocation, p.installDir);
});

// A damaged install: its uninstaller and its program gone, a library
// overwritten. The folder the entry names is still known for the product's
// by the install's record (its files and their sizes, beside the entry), so
// a rerun repairs it, keeping the user's files, and the uninstall command
// works again (the next test).
test('an install whose uninstaller and other files are gone or damaged is repaired by a rerun', async () => {
  const p = await paths();
  for (const f of ['uninstall.exe', 'zandrelnotes.exe']) fs.rmSync(path.join(p.installDirHere, f));
  fs.writeFileSync(path.join(p.installDirHere, 'flutter_windows.dll'), 'damaged');
  const { QuietUninstallString: quiet } = await prefix.registryValues(UNINSTALL_KEY);
  assert.notEqual((await runCommandLine(quiet)).code, 0, 'the entry\'s uninstall command cannot start');

  const rerun = await prefix.run([laterInstaller, '/S']);
  assert.equal(rerun.code, 0, rerun.stderr);
  const laterFiles = filesUnder(laterBundle);
  assert.deepEqual(filesUnder(p.installDirHere), [...laterFiles, ...INSTALLER_WRITES, ...Object.keys(USER_FILES)].sort());
  for (const f of laterFiles) {
    assert.ok(fs.readFileSync(path.join(p.installDirHere, f)).equals(fs.readFileSync(path.join(laterBundle, f))), `${f} as built`);
  }
  assertUserFilesKept(p.installDirHere);
  assert.deepEqual(fs.readdirSync(path.dirname(p.installDirHere)).filter((n) => n.startsWith(PRODUCT)), [PRODUCT],
    'nothing is left beside it');
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).InstallLocation, p.installDir);
});

test('a silent uninstall removes everything the installer wrote and keeps the user\'s data', async () => {
  const p = await paths();
  const store = path.join(p.userDataHere, 'flutter_secure_storage.dat');
  const storeBytes = fs.readFileSync(store);

  // As "Apps & features" and the README run it: the command ends when the
  // uninstall is done, with its exit code.
  const { QuietUninstallString: quiet } = await prefix.registryValues(UNINSTALL_KEY);
  const run = await runCommandLine(quiet);
  times['uninstall'] = run.ms;
  assert.equal(run.code, 0, run.stderr);
  assert.equal(await prefix.registryValues(UNINSTALL_KEY), undefined, 'the entry is gone');
  // Its own file goes once it has ended (a copy in the temporary folder
  // removes it).
  await until(() => !fs.existsSync(path.join(p.installDirHere, 'uninstall.exe')), 'the uninstaller\'s file is removed');

  assert.deepEqual(filesUnder(p.installDirHere), Object.keys(USER_FILES).sort());
  assertUserFilesKept(p.installDirHere);
  assert.deepEqual(fs.readdirSync(p.installDirHere).sort(), ['data', 'my notes.txt'], 'no file or folder of the install is left but the user\'s');
  assert.equal(fs.existsSync(p.shortcutHere), false, 'the shortcut is gone');
  assert.ok(fs.readFileSync(store).equals(storeBytes), 'the user\'s secure store is kept as it was');
});

test('an install into a folder given with /D= puts everything there, and agent-config.json names it', async () => {
  const folder = 'C:\\Tools\\Zandrel Notes';
  // Quoted whole, as some scripts write it (the other tests give /D= last
  // and unquoted, as the README does): no install exists, so a /D= ignored
  // would install into the default folder.
  const install = await runCommandLine(`"${winePath(env.ZANDREL_INSTALLER)}" /S "/D=${folder}"`);
  assert.equal(install.code, 0, install.stderr);
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).InstallLocation, folder);
  const here = await prefix.unixPath(folder);
  assert.deepEqual(filesUnder(here), [...filesUnder(env.ZANDREL_BUNDLE), ...INSTALLER_WRITES].sort());
  const config = JSON.parse(fs.readFileSync(path.join(here, 'agent-config.json'), 'utf8'));
  assert.equal(config.mcpServers['zandrel-notes'].command, `${folder}\\zandrel_mcp.exe`);
  assert.equal((await shortcutTarget()).lines[0], `${folder}\\zandrelnotes.exe`);
});

// The wizard, read and pressed as a user at the screen would (the window is
// the later installer's, titled with its version, and so is its message
// box).
const wizardShows = (predicate, what) => windowShows(WIZARD, predicate, what);
const press = (control) => pressIn(WIZARD, control);
// From the folder page: Install, then Finish with "Run Zandrel Notes"
// unchecked (the test has no use for the program); the wizard exits 0.
async function installWithoutRunning(wizard) {
  await press('Install');
  await wizardShows((s) => s.includes('Run Zandrel Notes'), 'its finish page');
  await press('Run Zandrel Notes');
  await wizardShows((s) => /Button\tRun Zandrel Notes\tunchecked/.test(s), 'the box unchecked');
  await press('Finish');
  assert.equal((await wizard).code, 0);
}

test('the wizard asks to close a running Zandrel Notes and the AI agent application that runs the bridge, then upgrades, and offers "Run Zandrel Notes" and the agent set-up', async (t) => {
  const folder = 'C:\\Tools\\Zandrel Notes';
  const bridge = await startBridge(t, `${folder}\\zandrel_mcp.exe`, { ZANDREL_TOKEN: 'agent-host-token' });
  const running = HostApp.start({
    host: [WINE_RUN, `${folder}\\zandrelnotes.exe`],
    closer: [WINE_RUN, env.ZANDREL_CLOSE_MAIN_WINDOW],
    state: path.join(state, 'host-during-wizard'),
    agentPort: '0',
  });
  t.after(() => running.kill());
  await running.waitForAgentApi();

  const wizard = prefix.run([laterInstaller]);
  const welcome = await wizardShows((s) => s.includes(`Welcome to Zandrel Notes ${laterVersion} Setup`), 'its welcome page');
  assert.match(welcome, /No administrator rights are needed/);
  await press('Next >');
  await wizardShows((s) => s.includes('Choose Install Location'), 'the folder page');
  await press('Install');
  await wizardShows((s) => s.includes('Zandrel Notes is running. Close it, then click Retry.'), 'the request to close the program');
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).DisplayVersion, env.ZANDREL_VERSION, 'nothing installed yet');
  await press('Cancel');
  await wizardShows((s) => !s.includes('is running') && s.includes('Choose Install Location'), 'the folder page again');
  await press('Install');
  await wizardShows((s) => s.includes('is running'), 'the request to close the program again');

  assert.equal(await running.close(), 0);
  await press('Retry');
  await wizardShows((s) => s.includes(`${folder}\\zandrel_mcp.exe`) && s.includes('Close the AI agent application that uses Zandrel Notes, then click Retry.'),
    'the request to close the AI agent application');
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).DisplayVersion, env.ZANDREL_VERSION, 'nothing installed yet');
  assert.equal((await bridge.finish()).code, 0);
  await press('Retry');
  const finish = await wizardShows((s) => s.includes('Run Zandrel Notes'), 'its finish page');
  assert.ok(finish.includes(`${folder}\\agent-config.json`), `the finish page names the agent set-up: ${finish}`);
  assert.match(finish, /Button\tRun Zandrel Notes\tchecked/);
  await press('Run Zandrel Notes'); // not now: the test has no use for it
  await wizardShows((s) => /Button\tRun Zandrel Notes\tunchecked/.test(s), 'the box unchecked');
  await press('Finish');
  assert.equal((await wizard).code, 0);

  const values = await prefix.registryValues(UNINSTALL_KEY);
  assert.equal(values.DisplayVersion, laterVersion);
  assert.equal(values.InstallLocation, folder, 'an upgrade stays in the folder of the install it replaces');
});

// From here on the later version is installed in C:\Tools\Zandrel Notes.
const TOOLS = 'C:\\Tools\\Zandrel Notes';

test('an install that cannot finish over an earlier version exits non-zero and leaves it as it was, and it starts', async (t) => {
  const drive = (await paths()).driveHere;
  const small = path.join(drive, 'Small Disk');
  const folderOnSmall = 'C:\\Small Disk\\Zandrel Notes';
  const cases = [
    {
      what: 'its folder cannot be written to', folder: TOOLS, code: EXIT_NOT_WRITABLE,
      prepare: async () => lockFolder(t, await prefix.unixPath(TOOLS)),
    },
    {
      // The earlier version fits on the disk once, not twice: the new
      // version's files run out of room half-way.
      what: 'the disk fills up half-way', folder: folderOnSmall, code: EXIT_ERROR,
      prepare: async () => {
        if (!smallDisk(t, small, Math.floor(bundleBytes() * 1.5))) return false;
        // This version, which starts (the later test build lacks a DLL the
        // program needs).
        const install = await installInto(env.ZANDREL_INSTALLER, folderOnSmall);
        assert.equal(install.code, 0, `installing onto the small disk: ${install.stderr}`);
        writeUserFiles(await prefix.unixPath(folderOnSmall));
        return true;
      },
    },
  ];
  for (const c of cases) {
    const done = await c.prepare();
    if (!done) {
      t.diagnostic(`skipped ${c.what}: this machine does not let the test make one (needs root)`);
      continue;
    }
    const here = await prefix.unixPath(c.folder);
    const before = await installState(here);
    assert.equal(before.entry.InstallLocation, c.folder);
    const install = await prefix.run([laterInstaller, '/S']);
    assert.equal(install.code, c.code, `${c.what}: ${install.stderr}`);
    assert.deepEqual(await installState(here), before, `${c.what}: the earlier install is as it was`);
    assert.deepEqual(fs.readdirSync(path.dirname(here)).filter((n) => n !== PRODUCT), [],
      `${c.what}: nothing is left beside it`);
    if (typeof done === 'function') done();
  }

  // The earlier version (the last case's) still starts, from its shortcut,
  // and serves.
  const running = await startFromShortcut('host-after-failed-install');
  t.after(() => running.kill());
  await running.waitForAgentApi();
  assert.equal(await running.close(), 0);

  const back = await installInto(laterInstaller, TOOLS);
  assert.equal(back.code, 0, back.stderr);
});

// The bridge, started as an agent host starts it, from `command`, against a
// scripted stand-in of the application; it runs until its input ends.
async function startBridge(t, command, vars) {
  const endpoint = await Endpoint.start(appLike());
  t.after(() => endpoint.close());
  const bridge = spawn(WINE_RUN, [command], {
    env: bridgeEnv({ ...vars, ZANDREL_HTTP_URL: endpoint.url() }),
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const output = { stdout: [], stderr: [] };
  bridge.stdout.on('data', (d) => output.stdout.push(d));
  bridge.stderr.on('data', (d) => output.stderr.push(d));
  const ended = new Promise((resolve) => bridge.on('exit', (code) => resolve(code)));
  t.after(() => bridge.stdin.end());
  const text = (which) => Buffer.concat(output[which]).toString();
  // Past its start once it has probed the application.
  await until(() => endpoint.requests.length > 0 || bridge.exitCode !== null,
    `the bridge probes the application; its standard error: ${text('stderr')}`);
  assert.equal(bridge.exitCode, null, `the bridge runs; its standard error: ${text('stderr')}`);
  return {
    endpoint,
    // Sends one line, closes the input; the bridge's exit code and output.
    async finish(line = '') {
      bridge.stdin.end(line);
      const code = await ended;
      return { code, stdout: text('stdout'), stderr: text('stderr') };
    },
  };
}

test('while an agent host keeps the installed bridge running, a silent install and the uninstall command end with exit code 3 and change nothing', async (t) => {
  const here = await prefix.unixPath(TOOLS);
  const bridge = await startBridge(t, `${TOOLS}\\zandrel_mcp.exe`, { ZANDREL_TOKEN: 'agent-host-token' });
  const before = await installState(here);

  const install = await prefix.run([laterInstaller, '/S']);
  assert.equal(install.code, EXIT_IN_USE);
  const uninstall = await runCommandLine(before.entry.QuietUninstallString);
  assert.equal(uninstall.code, EXIT_IN_USE);
  assert.deepEqual(await installState(here), before);

  assert.equal((await bridge.finish()).code, 0, 'the bridge ran on to the end of its input');
});

test('agent-config.json is UTF-8 JSON naming the installed bridge for folders in any script, and the bridge starts from it', async (t) => {
  const folders = [
    'C:\\Users\\jürgen\\Programs\\Zandrel Notes',
    'C:\\Users\\дмитрий\\Programs\\Zandrel Notes',
    'C:\\Tools\\Notizen 📝\\Zandrel Notes',
  ];
  for (const folder of folders) {
    await t.test(folder, async (t) => {
      const install = await installInto(laterInstaller, folder);
      assert.equal(install.code, 0, install.stderr);
      const bytes = fs.readFileSync(path.join(await prefix.unixPath(folder), 'agent-config.json'));
      assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'no byte-order mark');
      const config = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
      const entry = config.mcpServers['zandrel-notes'];
      assert.equal(entry.command, `${folder}\\zandrel_mcp.exe`);

      // The secure store holds the token the program stored when it first ran.
      const bridge = await startBridge(t, entry.command, entry.env);
      const line = '{"jsonrpc":"2.0","id":1,"method":"ping"}';
      const run = await bridge.finish(`${line}\n`);
      assert.equal(run.code, 0, run.stderr);
      assert.equal(run.stdout, `${line}\n`, 'the application\'s answer came back');
      assert.equal(bridge.endpoint.requests.at(-1).body.toString(), line);
    });
  }
  const back = await installInto(laterInstaller, TOOLS);
  assert.equal(back.code, 0, back.stderr);
});

// Browse... as a user picks a folder: the wizard's folder field is set to an
// existing folder, as the folder picker opens on it, and the picker's OK
// takes it. A folder picked gets a "Zandrel Notes" folder of its own (a
// drive's top too); the install then goes there, and the folder picked (as
// the Desktop would be) keeps what it held. (NSIS leaves out the folder when
// the picker names the folder picked "Zandrel Notes"; Wine's picker names it
// by its whole path, so that case cannot be shown here. Wine's picker also
// opened on another folder than the one asked for with some folders two
// deep, so the folders picked here lie one deep.)
test('a folder picked with Browse... gets a "Zandrel Notes" folder inside it, and the install goes there', async () => {
  const picked = 'C:\\Picked';
  const rows = [
    { folder: 'C:\\', field: 'C:\\Zandrel Notes' },
    { folder: picked, field: `${picked}\\Zandrel Notes` },
  ];
  const drive = (await paths()).driveHere;
  const own = { 'shopping list.txt': 'milk\n', 'photos/holiday.jpg': 'not really a photo\n' };
  for (const [f, text] of Object.entries(own)) {
    fs.mkdirSync(path.dirname(path.join(drive, 'Picked', f)), { recursive: true });
    fs.writeFileSync(path.join(drive, 'Picked', f), text);
  }
  const field = (texts) => texts.split(/\r?\n/).find((line) => line.startsWith('Edit\t'))?.slice('Edit\t'.length);

  const wizard = prefix.run([laterInstaller]);
  await wizardShows((s) => s.includes('Welcome to'), 'its welcome page');
  await press('Next >');
  await wizardShows((s) => s.includes('Choose Install Location'), 'the folder page');
  for (const row of rows) {
    assert.equal((await dialog(['type', WIZARD, row.folder])).code, 0, 'the folder page has a folder field');
    await wizardShows((s) => field(s) === row.folder, `${row.folder} in the folder field`);
    await press('Browse...');
    await wizardShows((s) => s.includes('owns\t'), 'the folder picker');
    assert.equal((await dialog(['ok', WIZARD])).code, 0, 'the folder picker has an OK button');
    const shown = await wizardShows((s) => !s.includes('owns\t'), 'the folder picker closed');
    assert.equal(field(shown), row.field, `${row.folder} picked`);
  }

  await installWithoutRunning(wizard);

  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).InstallLocation, `${picked}\\Zandrel Notes`);
  assert.deepEqual(filesUnder(path.join(drive, 'Picked')), [
    ...Object.keys(own),
    ...[...filesUnder(laterBundle), ...INSTALLER_WRITES].map((f) => `Zandrel Notes/${f}`),
  ].sort());
  for (const [f, text] of Object.entries(own)) {
    assert.equal(fs.readFileSync(path.join(drive, 'Picked', f), 'utf8'), text, `the folder's own ${f} is kept`);
  }
});

// Browse... on a folder already named "Zandrel Notes" gives
// "...\Zandrel Notes\Zandrel Notes" where the picker names the folder by its
// path (Wine's does; see above): the wizard looks at the path and installs
// into the existing folder, not into a new one inside it.
test('the wizard installs "...\\Zandrel Notes\\Zandrel Notes" into the existing "Zandrel Notes" folder', async () => {
  const folder = `C:\\Picked\\${PRODUCT}`;
  // (The install of the test above; made here when that test was left out.)
  fs.mkdirSync(await prefix.unixPath(folder), { recursive: true });
  const wizard = prefix.run([laterInstaller]);
  await wizardShows((s) => s.includes('Welcome to'), 'its welcome page');
  await press('Next >');
  await wizardShows((s) => s.includes('Choose Install Location'), 'the folder page');
  assert.equal((await dialog(['type', WIZARD, `${folder}\\${PRODUCT}`])).code, 0);
  await installWithoutRunning(wizard);
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).InstallLocation, folder);
  assert.equal(fs.existsSync(path.join(await prefix.unixPath(folder), PRODUCT)), false, 'no folder inside it');
});

// An interrupted change always comes back. The later installer's upgrade
// is killed at each step that changes something, found by watching the
// file system from here (nothing in what ships tells the test), then one
// more silent run and the uninstall command follow. The end state each
// time: every program file as built, one entry naming the folder, the
// shortcut to it, the user's files where they were, nothing aside and no
// change left recorded; after the uninstall only the user's files.
const CHANGE_KEY = 'HKCU\\Software\\Kestavon LLC\\Zandrel Notes Setup';

// Kills a Windows program started with tools/wine-run, at once (SIGKILL):
// the run's own process, which Wine turns into the program. False when it
// has ended already.
function killProgram(child, name) {
  let cmdline = '';
  try {
    cmdline = fs.readFileSync(`/proc/${child.pid}/cmdline`, 'utf8');
  } catch {}
  if (!cmdline.includes(name)) return false;
  process.kill(child.pid, 'SIGKILL');
  return true;
}

async function checkInstalled(folder, here, what) {
  const laterFiles = filesUnder(laterBundle);
  assert.deepEqual(filesUnder(here), [...laterFiles, ...INSTALLER_WRITES, ...Object.keys(USER_FILES)].sort(), `${what}: the files`);
  for (const f of laterFiles) {
    assert.ok(fs.readFileSync(path.join(here, f)).equals(fs.readFileSync(path.join(laterBundle, f))), `${what}: ${f} as built`);
  }
  assertUserFilesKept(here);
  assert.deepEqual(fs.readdirSync(path.dirname(here)), [PRODUCT], `${what}: nothing aside`);
  const entries = (await prefix.runSaying(['reg', 'query', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall', '/s'])).stdout
    .split(/\r?\n/).filter((line) => /^ {4}DisplayName {4}REG_SZ {4}Zandrel Notes$/.test(line));
  assert.equal(entries.length, 1, `${what}: one uninstall entry`);
  const values = await prefix.registryValues(UNINSTALL_KEY);
  assert.equal(values.InstallLocation, folder, `${what}: the entry names the folder`);
  assert.equal(values.DisplayVersion, laterVersion, `${what}: the entry names the version`);
  assert.equal((await shortcutTarget()).lines[0], `${folder}\\zandrelnotes.exe`, `${what}: the shortcut`);
  assert.equal(await prefix.registryValues(CHANGE_KEY), undefined, `${what}: no change left recorded`);
}

async function checkUninstalled(here, what) {
  const { QuietUninstallString: quiet } = await prefix.registryValues(UNINSTALL_KEY);
  const run = await runCommandLine(quiet);
  assert.equal(run.code, 0, `${what}: the uninstall command: ${run.stderr}`);
  await until(() => !fs.existsSync(path.join(here, 'uninstall.exe')), `${what}: the uninstaller's file is removed`);
  assert.deepEqual(filesUnder(here), Object.keys(USER_FILES).sort(), `${what}: only the user's files are left`);
  assert.equal(await prefix.registryValues(UNINSTALL_KEY), undefined, `${what}: the entry is gone`);
  assert.equal(fs.existsSync((await paths()).shortcutHere), false, `${what}: the shortcut is gone`);
}

test('an upgrade killed at any step is finished or undone by the next run, which then upgrades; the uninstall command then removes it', async (t) => {
  // The earlier version's folder holds as many files as its bundle, the
  // user's two and the installer's two.
  const earlierCount = filesUnder(env.ZANDREL_BUNDLE).length + 2 + Object.keys(USER_FILES).length;
  const laterCount = filesUnder(laterBundle).length;
  // Each step is told by what the file system shows once the earlier
  // version was moved aside (until then the folder holds the earlier one).
  const rows = [
    { step: 'the earlier version moved aside', when: (s) => s.aside },
    { step: 'the new files half written', when: (s) => s.aside && s.count() >= laterCount / 2 },
    { step: 'the new files complete', when: (s) => s.aside && fs.existsSync(path.join(s.here, 'agent-config.json')) },
    { step: 'the earlier version\'s files being removed',
      when: (s) => fs.existsSync(s.asideHere) && filesUnder(s.asideHere).length < earlierCount },
    { step: 'the user\'s files being moved back', when: (s) => s.aside && fs.existsSync(path.join(s.here, 'my notes.txt')) },
    { step: 'the new files half written, everything killed (the power gone)', all: true,
      when: (s) => s.aside && s.count() >= laterCount / 2 },
  ];
  const table = [];
  let n = 0;
  for (const row of rows) {
    // A step that passed between two looks is tried again, in a new folder.
    for (let attempt = 1; attempt <= 3; attempt++) {
      const folder = `C:\\Kill${n++}\\${PRODUCT}`;
      const install = await installInto(env.ZANDREL_INSTALLER, folder);
      assert.equal(install.code, 0, `${row.step}: the earlier version installs: ${install.stderr}`);
      const here = await prefix.unixPath(folder);
      writeUserFiles(here);
      const asideHere = `${here}.previous`;
      const seen = { here, asideHere, aside: false, count: () => filesUnder(here).length };

      const upgrade = spawn(WINE_RUN, [laterInstaller, '/S'], { stdio: 'ignore' });
      const ended = new Promise((resolve) => upgrade.on('exit', (code, signal) => resolve(code ?? signal)));
      let killed = false;
      const start = performance.now();
      while (upgrade.exitCode === null && upgrade.signalCode === null && performance.now() - start < 60000) {
        seen.aside ||= fs.existsSync(asideHere);
        if (row.when(seen)) {
          if (row.all) {
            prefix.stop();
            killed = true;
          } else {
            killed = killProgram(upgrade, 'zandrel-notes-setup');
          }
          break;
        }
        await new Promise((r) => setImmediate(r));
      }
      const status = await ended;
      const state = `aside: ${fs.existsSync(asideHere) ? `${filesUnder(asideHere).length} files` : 'none'}; the folder: ${filesUnder(here).length} files`;

      const rerun = await prefix.run([laterInstaller, '/S']);
      assert.equal(rerun.code, 0, `${row.step}: one more run: ${rerun.stderr}`);
      await checkInstalled(folder, here, row.step);
      await checkUninstalled(here, row.step);
      if (killed) {
        table.push(`${row.step}: killed (${state}); the next run exit 0, end state as built; uninstalled`);
        break;
      }
      table.push(`${row.step}: the run ended first (${status}); attempt ${attempt}`);
      assert.ok(attempt < 3, `${row.step}: never killed there in three tries`);
    }
  }
  t.diagnostic(table.join('\n'));
});

// Writes the record of a change as a run killed after recording it, and
// before moving the earlier install in `folder` aside, leaves it.
async function leaveKilledRecord(folder) {
  const quote = (text) => `"${text.replaceAll('\\', '\\\\')}"`;
  const change = { Folder: folder, OldFolder: folder, Aside: `${folder}.previous`, Created: '', Version: laterVersion, Step: 'writing' };
  const lines = ['Windows Registry Editor Version 5.00', '',
    `[HKEY_CURRENT_USER\\Software\\Kestavon LLC\\Zandrel Notes Setup\\Change]`,
    ...Object.entries(change).map(([name, value]) => `${quote(name)}=${quote(value)}`), '',
    `[HKEY_CURRENT_USER\\Software\\Kestavon LLC\\Zandrel Notes Setup\\Change\\Files]`,
    ...[...filesUnder(laterBundle), ...INSTALLER_WRITES].map((f) => `${quote(f.replaceAll('/', '\\'))}=dword:00000000`), ''];
  const file = path.join(state, 'killed-change.reg');
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(lines.join('\r\n'), 'utf16le')]));
  const imported = await prefix.run(['reg', 'import', `Z:${file.replaceAll('/', '\\')}`]);
  assert.equal(imported.code, 0, imported.stderr);
}

// A run killed after it recorded its change and before it moved the earlier
// install aside: the record names a move that never happened, and the
// earlier install, still in its folder, must be left whole (not taken for
// the new files) and then upgraded. The record is written here as such a
// run leaves it (the moment is too short to catch from outside).
test('a run killed before its first change leaves the earlier install whole (the wizard says so in one line), and the next run upgrades it', async () => {
  const folder = `C:\\KillRecord\\${PRODUCT}`;
  const install = await installInto(env.ZANDREL_INSTALLER, folder);
  assert.equal(install.code, 0, install.stderr);
  const here = await prefix.unixPath(folder);
  writeUserFiles(here);
  await leaveKilledRecord(folder);
  assert.equal((await prefix.registryValues(`${CHANGE_KEY}\\Change`)).Step, 'writing');

  // Every run recovers first, also one that then refuses what it was asked
  // (an unusable /D=): what the recovery alone did is seen here.
  const before = snapshot(here);
  const refused = await prefix.run([laterInstaller, '/S', '/D=foo']);
  assert.equal(refused.code, EXIT_FOLDER_REFUSED, refused.stderr);
  assert.deepEqual(snapshot(here), before, 'the earlier install is whole');
  assert.equal(await prefix.registryValues(CHANGE_KEY), undefined, 'no change left recorded');

  // The wizard says in one line what it recovered, before its first page.
  await leaveKilledRecord(folder);
  const wizard = prefix.run([laterInstaller]);
  await wizardShows((s) => s.includes(`An interrupted install of Zandrel Notes ${laterVersion} was undone: the installed version is back in ${folder}.`),
    'what it recovered');
  await press('OK');
  await wizardShows((s) => s.includes(`Welcome to ${WIZARD}`), 'its welcome page');
  await press('Cancel');
  await wizardShows((s) => s.includes('\tYes'), 'the question whether to quit');
  await press('Yes');
  assert.equal((await wizard).code, 1);
  assert.deepEqual(snapshot(here), before, 'the earlier install is whole');
  assert.equal(await prefix.registryValues(CHANGE_KEY), undefined, 'no change left recorded');

  const rerun = await prefix.run([laterInstaller, '/S']);
  assert.equal(rerun.code, 0, rerun.stderr);
  await checkInstalled(folder, here, 'a run killed before its first change');
  await checkUninstalled(here, 'a run killed before its first change');
});

test('a first install killed while writing is undone by the next run, which installs', async () => {
  const folder = `C:\\KillFirst\\${PRODUCT}`;
  const here = await prefix.unixPath(folder);
  const laterCount = filesUnder(laterBundle).length;
  const run = spawn(WINE_RUN, [laterInstaller, '/S', `/D=${folder}`], { stdio: 'ignore' });
  const ended = new Promise((resolve) => run.on('exit', resolve));
  while (run.exitCode === null && filesUnder(here).length < laterCount / 2) await new Promise((r) => setImmediate(r));
  assert.ok(killProgram(run, 'zandrel-notes-setup'), 'the install was still running');
  await ended;
  const rerun = await installInto(laterInstaller, folder);
  assert.equal(rerun.code, 0, rerun.stderr);
  writeUserFiles(here);
  await checkInstalled(folder, here, 'a first install killed');
  await checkUninstalled(here, 'a first install killed');
});

test('the uninstaller killed half way: the next run repairs the install, and the uninstall command then removes it', async () => {
  const folder = `C:\\KillUninstall\\${PRODUCT}`;
  const install = await installInto(laterInstaller, folder);
  assert.equal(install.code, 0, install.stderr);
  const here = await prefix.unixPath(folder);
  writeUserFiles(here);
  const installed = filesUnder(here).length;
  const { QuietUninstallString: quiet } = await prefix.registryValues(UNINSTALL_KEY);
  const uninstall = runCommandLine(quiet);
  // The uninstaller's own process (started by run_command_line, under Wine
  // a process of its own here), found by its command line.
  let killed = false;
  const start = performance.now();
  while (!killed && performance.now() - start < 60000) {
    const count = filesUnder(here).length;
    if (count < installed - 2 && fs.existsSync(path.join(here, 'uninstall.exe'))) {
      for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
        let cmdline = '';
        try {
          cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        } catch {}
        const [program] = cmdline.split('\0');
        if (/KillUninstall.*uninstall\.exe$/i.test(program)) {
          process.kill(Number(pid), 'SIGKILL');
          killed = true;
        }
      }
      if (!killed) break;
    }
    await new Promise((r) => setImmediate(r));
  }
  await uninstall;
  assert.ok(killed, 'the uninstaller was killed half way');
  assert.ok(filesUnder(here).length < installed, 'it had removed files');

  const rerun = await prefix.run([laterInstaller, '/S']);
  assert.equal(rerun.code, 0, rerun.stderr);
  await checkInstalled(folder, here, 'after the killed uninstaller');
  await checkUninstalled(here, 'after the killed uninstaller');
});

test('two installers started close together: one upgrades, the other exits 3 or runs after it; one install, nothing aside', async () => {
  for (const delay of [0, 400]) {
    const folder = `C:\\Twice${delay}\\${PRODUCT}`;
    const install = await installInto(env.ZANDREL_INSTALLER, folder);
    assert.equal(install.code, 0, install.stderr);
    const here = await prefix.unixPath(folder);
    writeUserFiles(here);
    const first = prefix.run([laterInstaller, '/S']);
    await new Promise((r) => setTimeout(r, delay));
    const second = prefix.run([laterInstaller, '/S']);
    const codes = [(await first).code, (await second).code];
    assert.ok(codes.includes(0) && codes.every((c) => c === 0 || c === EXIT_IN_USE), `${delay} ms apart: exit codes ${codes}`);
    await checkInstalled(folder, here, `${delay} ms apart`);
    await checkUninstalled(here, `${delay} ms apart`);
  }
});

test('uninstalling removes the empty folders the installer created above its own, and leaves nothing in the temporary folder', async () => {
  const drive = (await paths()).driveHere;
  const folder = `C:\\O'Brien\\Программы\\${PRODUCT}`;
  fs.mkdirSync(path.join(drive, 'Kept'), { recursive: true });
  const rows = [
    { folder, gone: path.join(drive, "O'Brien") },
    // A folder that was there before stays.
    { folder: `C:\\Kept\\${PRODUCT}`, kept: path.join(drive, 'Kept') },
  ];
  const temp = await prefix.unixPath(await prefix.windowsVariable('TEMP'));
  const ours = () => fs.readdirSync(temp).filter((n) => /zandrel/i.test(n));
  for (const row of rows) {
    const install = await installInto(laterInstaller, row.folder);
    assert.equal(install.code, 0, install.stderr);
    // The entry's command, written out here: reg's output to a pipe
    // cannot carry the Cyrillic letters.
    const run = await runCommandLine(`"${row.folder}\\uninstall.exe" /S _?=${row.folder}`);
    assert.equal(run.code, 0, run.stderr);
    const here = await prefix.unixPath(row.folder);
    // (Under Wine a running program's file cannot be moved: a copy in the
    // temporary folder removes it once the uninstaller has ended.)
    await until(() => !fs.existsSync(here), `${row.folder} is removed`);
    if (row.gone) await until(() => !fs.existsSync(row.gone), `${row.gone}, which the installer created, is removed`);
    if (row.kept) assert.ok(fs.existsSync(row.kept), `${row.kept}, which was there before, is kept`);
    await until(() => ours().length === 0, `nothing is left in the temporary folder (${ours()})`);
  }
});
