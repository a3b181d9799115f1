// zandrelnotes.exe from the Windows bundle under Wine, started as a real
// process and followed through the stand-in application's report file
// (flutter_standin/README.md, "Whole-program runs"): the shipped application
// shows its main window and serves its agent API, and reports
// "agent-api <port> process <id>" once it listens, and "painted [line]..."
// whenever its view shows other note titles.
//
// Commands are words separated by spaces, relative words taken from the
// repository root, e.g. "tools/wine-run build/windows/bundle/zandrelnotes.exe",
// or an array of words taken as they are (a path with spaces, such as an
// installed program's Windows path).
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { commandFrom } from './bridge.mjs';

// A Linux path as Windows programs under Wine see it.
export const winePath = (p) => 'Z:' + path.resolve(p).replaceAll('/', '\\');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const words = (command) => (Array.isArray(command) ? command : commandFrom(command));

export class HostApp {
  // `state`: a folder of the run (the report file goes there). `agentPort`:
  // ZANDREL_STANDIN_AGENT_PORT ('0': a free one; undefined: the shipped
  // 9721). `storeDir`: ZANDREL_STANDIN_STORE_DIR (undefined: the user's
  // roaming application data, as the real application keeps it).
  // `startup`: ZANDREL_STANDIN_STARTUP, entries in place of the shipped
  // application's (undefined: the shipped ones). `cwd`: the working folder
  // (undefined: this process's).
  static start({ host, closer, state, agentPort, storeDir, startup, cwd }) {
    return new HostApp({ host, closer, state, agentPort, storeDir, startup, cwd });
  }

  constructor({ host, closer, state, agentPort, storeDir, startup, cwd }) {
    fs.mkdirSync(state, { recursive: true });
    this.reportPath = path.join(state, 'report.txt');
    fs.rmSync(this.reportPath, { force: true });
    this.closer = words(closer);
    const env = { ...process.env };
    for (const k of Object.keys(env)) if (k.startsWith('ZANDREL_') && k !== 'ZANDREL_WINEPREFIX') delete env[k];
    env.ZANDREL_STANDIN_REPORT = winePath(this.reportPath);
    if (agentPort !== undefined) env.ZANDREL_STANDIN_AGENT_PORT = agentPort;
    if (storeDir !== undefined) env.ZANDREL_STANDIN_STORE_DIR = winePath(storeDir);
    if (startup !== undefined) env.ZANDREL_STANDIN_STARTUP = startup;
    this.env = env;
    const [command, ...args] = words(host);
    this.startedAt = performance.now();
    this.child = spawn(command, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    this.output = [];
    this.child.stdout.on('data', (d) => this.output.push(d));
    this.child.stderr.on('data', (d) => this.output.push(d));
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    this.exitCode = undefined;
    this.exited.then(({ code }) => { this.exitCode = code; });
  }

  report() {
    try {
      return fs.readFileSync(this.reportPath, 'utf8');
    } catch {
      return '';
    }
  }

  // The first report line matching `pattern` (its match), waited for while
  // the program runs. `limitMs` only guards against a hang.
  async waitForLine(pattern, limitMs = 60000) {
    const end = performance.now() + limitMs;
    for (;;) {
      for (const line of this.report().split('\n')) {
        const m = pattern.exec(line);
        if (m) return m;
      }
      if (this.exitCode !== undefined || performance.now() > end) {
        throw new Error(`zandrelnotes.exe ${this.exitCode !== undefined ? `ended (${this.exitCode})` : 'still runs'} ` +
          `without reporting ${pattern}; report: ${JSON.stringify(this.report())}; ` +
          `output: ${JSON.stringify(Buffer.concat(this.output).toString())}`);
      }
      await sleep(50);
    }
  }

  // Waits until the agent API serves; sets `port` and `processId` (the
  // program's Windows process id) and the milliseconds since the start.
  async waitForAgentApi() {
    const m = await this.waitForLine(/^agent-api (?:(\d+) process (\d+)|failed: .*)$/);
    if (!m[1]) throw new Error(`the application's agent API did not start: ${m[0]}`);
    this.port = Number(m[1]);
    this.processId = Number(m[2]);
    this.agentApiAfterMs = performance.now() - this.startedAt;
    return this.port;
  }

  get endpointUrl() {
    return `http://127.0.0.1:${this.port}/api/v1/mcp`;
  }

  // Closes the main window as its close box does; the program's exit code.
  async close() {
    const [command, ...args] = this.closer;
    await new Promise((resolve, reject) => {
      execFile(command, [...args, String(this.processId)], (error, stdout, stderr) =>
        (error ? reject(new Error(`closing the main window failed: ${error.message} ${stderr}`)) : resolve()));
    });
    return (await this.exited).code;
  }

  // Ends the program if it still runs (a test that failed half-way).
  kill() {
    if (this.exitCode === undefined) this.child.kill('SIGKILL');
  }
}
