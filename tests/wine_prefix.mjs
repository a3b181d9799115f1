// A fresh Wine prefix of one test file's own, as a new Windows user account
// on a new machine: its own Wine server and virtual display (tools/wine-env.sh
// records them beside the prefix), ended by tools/wine-stop when the file's
// tests are done.
//
// Using it points this process's environment at that prefix, so every
// Windows program the file starts (tools/wine-run, HostApp, the bridge) runs
// in it.
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './bridge.mjs';

export const WINE_RUN = path.join(repoRoot, 'tools/wine-run');

export class WinePrefix {
  // `folder`: a folder of the build tree, emptied first; the prefix is made
  // in it on the first program run.
  constructor(folder) {
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    this.folder = folder;
    this.path = path.join(folder, 'wineprefix');
    process.env.ZANDREL_WINEPREFIX = this.path;
    // Without a display of its own named, the rig starts one for the prefix.
    delete process.env.DISPLAY;
  }

  // Runs a Windows program (its words after tools/wine-run) to its end:
  // { code, stdout, stderr, ms }. Never rejects for an exit status.
  run(args, { env = process.env, timeoutMs = 180000 } = {}) {
    const start = performance.now();
    return new Promise((resolve, reject) => {
      execFile(WINE_RUN, args, { env, timeout: timeoutMs, encoding: 'utf8', maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
        if (error && typeof error.code !== 'number') {
          reject(new Error(`${args.join(' ')}: ${error.message} ${stderr}`));
          return;
        }
        resolve({ code: error ? error.code : 0, stdout, stderr, ms: performance.now() - start });
      });
    });
  }

  // A Windows environment variable of the prefix's user (e.g. LOCALAPPDATA).
  async windowsVariable(name) {
    const { stdout } = await this.runSaying(['cmd', '/c', `echo %${name}%`]);
    const value = stdout.trim();
    if (!value || value === `%${name}%`) throw new Error(`%${name}% is not set in the prefix`);
    return value;
  }

  // Where a Windows path of the prefix is on this machine.
  // (A start that failed can also say why on standard output, "Application
  // could not be started, ..."; only an absolute path is an answer.)
  async unixPath(windowsPath) {
    let run;
    for (let attempt = 0; attempt < 3; attempt++) {
      run = await this.runSaying(['winepath', '-u', windowsPath]);
      if (run.code === 0 && run.stdout.startsWith('/')) return run.stdout.trim();
    }
    throw new Error(`winepath cannot map ${windowsPath}: ${run.stdout}${run.stderr}`);
  }

  // Runs a program that always says something, on its output or its error
  // stream, as run() does. One that ended with no output at all did not
  // answer: Wine now and then fails to start a program, which then ends at
  // once with status 1 and says nothing; it is run again, three times at the
  // most.
  async runSaying(args) {
    let run;
    for (let attempt = 0; attempt < 3; attempt++) {
      run = await this.run(args);
      if (run.stdout || run.stderr) return run;
    }
    throw new Error(`${args.join(' ')} ended with ${run.code} and no output, three times`);
  }

  // The values of a registry key, { name: value } (REG_DWORD as numbers), or
  // undefined when the key does not exist.
  async registryValues(key) {
    const { stdout, code } = await this.runSaying(['reg', 'query', key]);
    if (code !== 0) return undefined;
    const values = {};
    for (const line of stdout.split(/\r?\n/)) {
      const m = /^ {4}(.+?) {4}(REG_\w+) {4}(.*)$/.exec(line);
      if (!m) continue;
      values[m[1]] = m[2] === 'REG_DWORD' ? Number(m[3]) : m[3];
    }
    return values;
  }

  // The text of a registry branch exported (UTF-16 .reg file, as text).
  async registryExport(key) {
    const file = path.join(this.folder, `export-${Date.now()}.reg`);
    const { code, stderr } = await this.run(['reg', 'export', key, `Z:${file.replaceAll('/', '\\')}`, '/y']);
    if (code !== 0) throw new Error(`reg export ${key} failed: ${stderr}`);
    const text = fs.readFileSync(file).toString('utf16le');
    fs.rmSync(file);
    return text;
  }

  stop() {
    execFileSync(path.join(repoRoot, 'tools/wine-stop'), [this.path]);
  }
}
