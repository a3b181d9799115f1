// The installer as a user and an IT department meet it, under Wine, in a
// fresh prefix of this file's own (a new Windows account on a new machine):
// a silent install of the bundle into the user's program folder with a
// Start-menu shortcut and one uninstall entry, nothing machine-wide; the
// installed program serving its agent API, reached by the installed bridge
// as agent-config.json configures it and by the MCP Bundle's server; an
// upgrade refused while the program runs and then carried out (one entry,
// exactly the new version's files); and a silent uninstall that leaves the
// user's data.
//
// Set by tests/CMakeLists.txt: ZANDREL_INSTALLER, ZANDREL_MCPB,
// ZANDREL_BUNDLE, ZANDREL_VERSION, ZANDREL_SHORTCUT_TARGET,
// ZANDREL_RUN_COMMAND_LINE, ZANDREL_DIALOG_CONTROL,
// ZANDREL_CLOSE_MAIN_WINDOW, and ZANDREL_PACKAGING_STATE (a folder of the
// build tree for this file's prefix and files).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { requireSdk } from './sdk.mjs';
import { bridgeEnv, repoRoot } from './bridge.mjs';
import { HostApp, winePath } from './host_app.mjs';
import { WinePrefix, WINE_RUN } from './wine_prefix.mjs';
import { IMAGE_FILE_MACHINE_AMD64, peMachine, peManifest } from './pe_file.mjs';
import { serverLaunch, unpackBundle } from './mcpb_bundle.mjs';

const { Client, StdioClientTransport } = await requireSdk();
const env = process.env;
const state = path.join(env.ZANDREL_PACKAGING_STATE, 'installer');
const prefix = new WinePrefix(path.join(state, 'machine'));
after(() => prefix.stop());

// From the product's description: where a per-user install goes, what its
// uninstall entry is called and says, and the exit code of a silent run
// that finds Zandrel Notes running.
const PRODUCT = 'Zandrel Notes';
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zandrel Notes';
const EXIT_RUNNING = 3;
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
  };
  return where;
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

// Runs a command line as Windows runs an uninstall entry's.
const runCommandLine = (line) => prefix.run([env.ZANDREL_RUN_COMMAND_LINE, line]);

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

test('a silent install puts the bundle, a shortcut and one uninstall entry in the user\'s own places, nothing machine-wide', async () => {
  const p = await paths();
  const install = await prefix.run([env.ZANDREL_INSTALLER, '/S']);
  times['install'] = install.ms;
  assert.equal(install.code, 0, `silent install: ${install.stderr}`);

  // The bundle, byte for byte, and what the installer writes itself.
  const bundleFiles = filesUnder(env.ZANDREL_BUNDLE);
  assert.deepEqual(filesUnder(p.installDirHere), [...bundleFiles, ...INSTALLER_WRITES].sort());
  for (const f of bundleFiles) {
    assert.ok(fs.readFileSync(path.join(p.installDirHere, f)).equals(fs.readFileSync(path.join(env.ZANDREL_BUNDLE, f))),
      `${f} is installed as built`);
  }

  const target = await prefix.run([env.ZANDREL_SHORTCUT_TARGET, p.shortcut]);
  assert.equal(target.code, 0, target.stderr);
  assert.deepEqual(target.stdout.trim().split(/\r?\n/), [`${p.installDir}\\zandrelnotes.exe`, p.installDir]);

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
    UninstallString: `"${p.installDir}\\uninstall.exe"`,
    QuietUninstallString: `"${p.installDir}\\uninstall.exe" /S`,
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

test('the installed program serves its agent API; the installed bridge and the MCP Bundle\'s server reach it with the keychain', async () => {
  const p = await paths();
  const target = (await prefix.run([env.ZANDREL_SHORTCUT_TARGET, p.shortcut])).stdout.trim().split(/\r?\n/);
  // The application's own port may be taken on this shared machine: it is
  // given a free one, and each agent set-up below is told that port's URL,
  // as a user tells it when the port was changed.
  host = HostApp.start({
    host: [WINE_RUN, target[0]],
    closer: [WINE_RUN, env.ZANDREL_CLOSE_MAIN_WINDOW],
    cwd: await prefix.unixPath(target[1]),
    state: path.join(state, 'host'),
    agentPort: '0',
  });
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

test('while Zandrel Notes runs, a silent upgrade and a silent uninstall end with exit code 3 and change nothing', async () => {
  const p = await paths();
  assert.equal(host?.exitCode, undefined, 'the installed program runs');
  const before = { files: snapshot(p.installDirHere), entry: await prefix.registryValues(UNINSTALL_KEY) };

  const upgrade = await prefix.run([laterInstaller, '/S']);
  assert.equal(upgrade.code, EXIT_RUNNING);
  // Run in place (_?=, given unquoted as NSIS wants it), the uninstaller
  // ends when it is done, with its exit code.
  const uninstall = await runCommandLine(`"${p.installDir}\\uninstall.exe" /S _?=${p.installDir}`);
  assert.equal(uninstall.code, EXIT_RUNNING);

  assert.deepEqual({ files: snapshot(p.installDirHere), entry: await prefix.registryValues(UNINSTALL_KEY) }, before);
  assert.equal(await host.close(), 0, 'the program closes as its close box closes it');
});

test('an upgrade leaves one uninstall entry, with the new version, and exactly the new version\'s files', async () => {
  const p = await paths();
  const upgrade = await prefix.run([laterInstaller, '/S']);
  times['upgrade'] = upgrade.ms;
  assert.equal(upgrade.code, 0, upgrade.stderr);

  const laterFiles = filesUnder(laterBundle);
  assert.ok(laterFiles.includes(ADDED) && !laterFiles.includes(DROPPED));
  assert.deepEqual(filesUnder(p.installDirHere), [...laterFiles, ...INSTALLER_WRITES].sort());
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

test('a silent uninstall removes everything the installer wrote and keeps the user\'s data', async () => {
  const p = await paths();
  const store = path.join(p.userDataHere, 'flutter_secure_storage.dat');
  const storeBytes = fs.readFileSync(store);
  // A file the user put into the install folder is the user's.
  fs.writeFileSync(path.join(p.installDirHere, 'my notes.txt'), 'mine\n');

  // As "Apps & features" runs it: the uninstaller copies itself to the
  // temporary folder, starts the copy and returns at once; the copy's work
  // is done when the entry is gone.
  const { QuietUninstallString: quiet } = await prefix.registryValues(UNINSTALL_KEY);
  const start = performance.now();
  const run = await runCommandLine(quiet);
  assert.equal(run.code, 0, run.stderr);
  while (await prefix.registryValues(UNINSTALL_KEY)) {
    assert.ok(performance.now() - start < 120000, 'the uninstaller finishes within two minutes');
    await new Promise((r) => setTimeout(r, 250));
  }
  times['uninstall'] = performance.now() - start;

  assert.deepEqual(filesUnder(p.installDirHere), ['my notes.txt']);
  assert.deepEqual(fs.readdirSync(p.installDirHere), ['my notes.txt'], 'no folder of the install is left');
  assert.equal(fs.existsSync(p.shortcutHere), false, 'the shortcut is gone');
  assert.ok(fs.readFileSync(store).equals(storeBytes), 'the user\'s secure store is kept as it was');
});

test('an install into a folder given with /D= puts everything there, and agent-config.json names it', async () => {
  const p = await paths();
  const folder = 'C:\\Tools\\Zandrel Notes';
  // As typed at a command prompt: /D= comes last and unquoted.
  const install = await runCommandLine(`"${winePath(env.ZANDREL_INSTALLER)}" /S /D=${folder}`);
  assert.equal(install.code, 0, install.stderr);
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).InstallLocation, folder);
  const here = await prefix.unixPath(folder);
  assert.deepEqual(filesUnder(here), [...filesUnder(env.ZANDREL_BUNDLE), ...INSTALLER_WRITES].sort());
  const config = JSON.parse(fs.readFileSync(path.join(here, 'agent-config.json'), 'utf8'));
  assert.equal(config.mcpServers['zandrel-notes'].command, `${folder}\\zandrel_mcp.exe`);
  const target = await prefix.run([env.ZANDREL_SHORTCUT_TARGET, p.shortcut]);
  assert.equal(target.stdout.trim().split(/\r?\n/)[0], `${folder}\\zandrelnotes.exe`);
});

// The wizard, read and pressed as a user at the screen would (the window is
// the installer's, titled "Zandrel Notes Setup", and so is its message box).
const WIZARD = 'Zandrel Notes Setup';
const dialog = (args) => prefix.run([env.ZANDREL_DIALOG_CONTROL, ...args]);
async function wizardShows(predicate, what) {
  const start = performance.now();
  for (;;) {
    const { stdout } = await dialog(['texts', WIZARD]);
    if (predicate(stdout)) return stdout;
    if (performance.now() - start > 60000) throw new Error(`the wizard never showed ${what}; it shows: ${stdout}`);
    await new Promise((r) => setTimeout(r, 300));
  }
}
async function press(control) {
  const run = await dialog(['click', WIZARD, control]);
  assert.equal(run.code, 0, `the wizard has a "${control}" control`);
}

test('the wizard asks to close a running Zandrel Notes, then upgrades, and offers "Run Zandrel Notes" and the agent set-up', async (t) => {
  const folder = 'C:\\Tools\\Zandrel Notes';
  const running = HostApp.start({
    host: [WINE_RUN, `${folder}\\zandrelnotes.exe`],
    closer: [WINE_RUN, env.ZANDREL_CLOSE_MAIN_WINDOW],
    state: path.join(state, 'host-during-wizard'),
    agentPort: '0',
  });
  t.after(() => running.kill());
  await running.waitForAgentApi();

  const wizard = prefix.run([laterInstaller]);
  await wizardShows((s) => s.includes('Welcome to Zandrel Notes Setup'), 'its welcome page');
  await press('Next >');
  await wizardShows((s) => s.includes('Choose Install Location'), 'the folder page');
  await press('Install');
  await wizardShows((s) => s.includes('Zandrel Notes is running. Close it, then click Install again.'), 'the request to close the program');
  assert.equal((await prefix.registryValues(UNINSTALL_KEY)).DisplayVersion, env.ZANDREL_VERSION, 'nothing installed yet');
  await press('OK');
  await wizardShows((s) => !s.includes('is running') && s.includes('Choose Install Location'), 'the folder page again');

  assert.equal(await running.close(), 0);
  await press('Install');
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
