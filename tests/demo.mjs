// The whole system as a user meets it, under Wine, on a fresh machine (a
// new Wine prefix of the demo's own): Zandrel Notes is installed silently
// from its installer and started from its Start-menu shortcut; an AI
// agent's MCP client (the official SDK client), set up from the
// agent-config.json the installer wrote, starts the installed
// zandrel_mcp.exe, which takes the token from the application's secure
// store; it lists the tools, creates a note and searches for it; the note
// appears in the window, which is saved as a screenshot. Then the program
// is closed, a new bridge start finds it unreachable, and Zandrel Notes is
// uninstalled, leaving the user's data.
//
//   node tests/demo.mjs SCREENSHOT.png   (after the installer is built; tools/demo.sh)
//
// Every line the client writes to the bridge and every line it reads back is
// printed, so the conversation can be followed message by message.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { requireSdk } from './sdk.mjs';
import { bridgeEnv, collect, repoRoot } from './bridge.mjs';
import { HostApp } from './host_app.mjs';
import { WinePrefix, WINE_RUN } from './wine_prefix.mjs';

const { Client, StdioClientTransport } = await requireSdk();
const screenshot = process.argv[2];
if (!screenshot) {
  console.error('usage: node tests/demo.mjs SCREENSHOT.png');
  process.exit(2);
}
const build = path.join(repoRoot, 'build/windows');
// The installer built last (an earlier version's may still lie beside it).
const installer = fs.readdirSync(build).filter((f) => /^zandrel-notes-setup-.*\.exe$/.test(f))
  .sort((a, b) => fs.statSync(path.join(build, b)).mtimeMs - fs.statSync(path.join(build, a)).mtimeMs)[0];
if (!installer) {
  console.error('no installer in build/windows: build the installer target first (tools/demo.sh does)');
  process.exit(2);
}
const rig = (name) => path.join(build, 'bin', name);
const DEFAULT_PORT = 9721;
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zandrel Notes';

const show = (text, width = 150) => (text.length > width ? text.slice(0, width - 1) + '…' : text);
const ms = (t) => `${Math.round(t)} ms`;
const seconds = (t) => `${(t / 1000).toFixed(1)} s`;

// Whether the application's default port is free on this machine.
const portFree = (port) => new Promise((resolve) => {
  const server = net.createServer();
  server.once('error', () => resolve(false));
  server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
});

console.log('=== a fresh machine: a new Wine prefix of the demo\'s own (build/windows/demo/machine)');
const prefix = new WinePrefix(path.join(build, 'demo/machine'));
let host;
let failed = false;
try {
  const appData = await prefix.windowsVariable('APPDATA');

  console.log(`\n=== installing Zandrel Notes silently, as an IT department would: ${installer} /S`);
  const install = await prefix.run([path.join(build, installer), '/S']);
  if (install.code !== 0) throw new Error(`the installer ended with exit code ${install.code}: ${install.stderr}`);
  const entry = await prefix.registryValues(UNINSTALL_KEY);
  console.log(`    done in ${seconds(install.ms)}: "${entry.DisplayName}" ${entry.DisplayVersion} by ${entry.Publisher}, ` +
    `in ${entry.InstallLocation} (no administrator rights asked)`);
  const installDirHere = await prefix.unixPath(entry.InstallLocation);

  // The program as a user starts it, from the Start menu: its shipped port,
  // and its token in the user's roaming application data. Only when
  // something else holds 9721 does it get a free port, which the bridge is
  // then told. Besides what the shipped application does at start, this one
  // also opens a sub-window beside its main window, so that the screenshot
  // shows both.
  const shortcut = `${appData}\\Microsoft\\Windows\\Start Menu\\Programs\\Zandrel Notes.lnk`;
  const [target, workingFolder] = execFileSync(WINE_RUN, [rig('shortcut_target.exe'), shortcut], { encoding: 'utf8' })
    .trim().split(/\r?\n/);
  const onDefaultPort = await portFree(DEFAULT_PORT);
  console.log(`\n=== starting Zandrel Notes from its Start-menu shortcut: ${target}`);
  host = HostApp.start({
    host: [WINE_RUN, target],
    closer: [WINE_RUN, rig('close_main_window.exe')],
    cwd: await prefix.unixPath(workingFolder),
    state: path.join(build, 'demo'),
    agentPort: onDefaultPort ? undefined : '0',
    startup: 'window_manager show;agent-api;open-sub-window',
  });
  await host.waitForAgentApi();
  console.log(`    the application serves its agent API on 127.0.0.1:${host.port} (${ms(host.agentApiAfterMs)} after the start)` +
    (onDefaultPort ? '' : `; ${DEFAULT_PORT} is taken here, so it was given a free port`));
  console.log(`    it keeps its agent token in ${appData}\\Kestavon LLC\\Zandrel Notes\\flutter_secure_storage.dat`);

  const configText = fs.readFileSync(path.join(installDirHere, 'agent-config.json'), 'utf8');
  console.log(`\n=== the agent's set-up: pasted from ${entry.InstallLocation}\\agent-config.json`);
  for (const line of configText.trimEnd().split(/\r?\n/)) console.log(`    ${line}`);
  const server = JSON.parse(configText).mcpServers['zandrel-notes'];
  const vars = { ...server.env };
  if (!onDefaultPort) vars.ZANDREL_HTTP_URL = host.endpointUrl;
  console.log(`\n=== an MCP client starts the installed bridge: ${server.command}`);
  console.log(`    environment: ${Object.entries(vars).map(([k, v]) => `${k}=${v}`).join('  ')}  (no ZANDREL_TOKEN: ` +
    'the bridge reads the token the application stored)');
  console.log('    → a line written to the bridge, ← a line read from it; a notification gets none');
  const transport = new StdioClientTransport({ command: WINE_RUN, args: [server.command], stderr: 'pipe', env: bridgeEnv(vars) });
  transport.stderr.on('data', (d) => process.stdout.write(`    stderr: ${d}`));
  const client = new Client({ name: 'zandrel-demo', version: '1.0.0' });
  // Print each line at the moment it crosses the bridge's standard streams.
  const send = transport.send.bind(transport);
  transport.send = (m, o) => {
    console.log(`  → ${show(JSON.stringify(m))}`);
    return send(m, o);
  };
  let firstAnswerMs;
  const connecting = client.connect(transport, { timeout: 30000 });
  const onmessage = transport.onmessage;
  transport.onmessage = (m) => {
    firstAnswerMs ??= performance.now() - host.startedAt;
    console.log(`  ← ${show(JSON.stringify(m))}`);
    onmessage?.(m);
  };
  await connecting;
  const title = 'Agenda: the bridge meets the host';
  await client.listTools();
  await client.callTool({ name: 'create_note', arguments: { title, body: 'Created by an agent through zandrel_mcp.exe' } });
  await client.callTool({ name: 'search_notes', arguments: { query: 'bridge' } });
  await client.close();

  await host.waitForLine(/^painted .*\[Agenda: the bridge meets the host\]$/);
  console.log('\n=== the note in the window of zandrelnotes.exe');
  await new Promise((r) => setTimeout(r, 500)); // the paint reaches the display
  execFileSync(path.join(repoRoot, 'tools/window-screenshot.sh'), [screenshot], { stdio: 'inherit' });

  console.log('\n=== closing Zandrel Notes');
  console.log(`    zandrelnotes.exe ended with exit code ${await host.close()}`);
  console.log('\n=== the MCP client starts the bridge again');
  const startBridge = () => {
    const again = spawn(WINE_RUN, [server.command], { env: bridgeEnv(vars), stdio: ['pipe', 'pipe', 'pipe'] });
    return collect(again, () => again.stdin.end(), 60000);
  };
  let run = await startBridge();
  // Given its standard error, the bridge never ends with status 1 without
  // its line; so a run that did was not started as a program is (Wine now
  // and then fails to start one at all, or starts it without its handles),
  // and is asked for once more.
  if (run.code === 1 && run.stderr === '') {
    console.log('    (status 1 and no line: Wine did not start the bridge as it should; once more)');
    run = await startBridge();
  }
  process.stdout.write(`    stderr: ${run.stderr}`);
  console.log(`    exit code ${run.code}`);

  console.log(`\n=== uninstalling, as "Apps & features" does: ${entry.QuietUninstallString}`);
  const start = performance.now();
  const uninstall = await prefix.run([rig('run_command_line.exe'), entry.QuietUninstallString]);
  if (uninstall.code !== 0) throw new Error(`the uninstaller ended with exit code ${uninstall.code}: ${uninstall.stderr}`);
  // It copies itself to the temporary folder and works from there.
  while (await prefix.registryValues(UNINSTALL_KEY)) {
    if (performance.now() - start > 120000) throw new Error('the uninstaller did not finish within two minutes');
    await new Promise((r) => setTimeout(r, 250));
  }
  console.log(`    done in ${seconds(performance.now() - start)}: the uninstall entry is gone; ` +
    `${entry.InstallLocation} ${fs.existsSync(installDirHere) ? 'still exists' : 'is gone'}; ` +
    `the shortcut ${fs.existsSync(await prefix.unixPath(shortcut)) ? 'is still there' : 'is gone'}`);
  const userData = `${appData}\\Kestavon LLC\\Zandrel Notes`;
  const kept = fs.readdirSync(await prefix.unixPath(userData));
  console.log(`    the user's data stays: ${userData} holds ${kept.join(', ')}`);

  console.log(`\nfrom the host's start to the first answered MCP request through the bridge: ${ms(firstAnswerMs)}`);
} catch (e) {
  failed = true;
  console.log(`demo failed: ${e.message}`);
} finally {
  host?.kill();
  prefix.stop();
}
process.exit(failed ? 1 : 0);
