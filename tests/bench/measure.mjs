// What the benchmarks share: the clock, medians and quantiles, a process's
// memory figures, and a program driven one line at a time.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

// The options the bridge benchmarks share: `--wine` (the Windows build under
// Wine), `--rounds N` (default 5), and the bridge's command line as the first
// other argument (else ZANDREL_BRIDGE, else the build's own bridge).
export function benchOptions(argv = process.argv.slice(2)) {
  const wine = argv.includes('--wine');
  const roundsAt = argv.indexOf('--rounds');
  const rounds = roundsAt >= 0 ? Number(argv[roundsAt + 1]) : 5;
  const positional = argv.filter((a, i) => !a.startsWith('--') && argv[i - 1] !== '--rounds');
  const bridgeLine = positional[0] || process.env.ZANDREL_BRIDGE ||
    (wine ? 'tools/wine-run build/windows/bundle/zandrel_mcp.exe' : 'build/native/bin/zandrel_mcp');
  return { wine, rounds, bridgeLine };
}

export const now = () => Number(process.hrtime.bigint()) / 1e6; // ms
const sorted = (xs) => [...xs].sort((a, b) => a - b);
export const quantile = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
export const median = (xs) => quantile(xs, 0.5);

// Fields of /proc/<pid>/status in kB (VmRSS, VmHWM...): NaN each when the
// process is gone or the field is missing.
export function statusKb(pid, ...fields) {
  let text = '';
  try {
    text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {}
  return fields.map((k) => Number(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? NaN));
}

// A program that answers each line it is given with one line, driven one
// line at a time; started at once. `ask` resolves with the answer line.
export class LineSession {
  constructor(command, args, env, { stderr = 'inherit' } = {}) {
    this.child = spawn(command, args, { env, stdio: ['pipe', 'pipe', stderr] });
    this.buf = [];
    this.waiting = null;
    this.child.stdout.on('data', (d) => {
      this.buf.push(d);
      if (this.waiting && d.includes(0x0a)) {
        const w = this.waiting;
        this.waiting = null;
        const all = Buffer.concat(this.buf);
        const i = all.indexOf(0x0a);
        this.buf = [all.subarray(i + 1)];
        w(all.subarray(0, i));
      }
    });
  }

  ask(line) {
    return this.askBytes(line + '\n');
  }

  // Writes `bytes`, a whole line with its line feed (a Buffer for a line
  // longer than a string may be), and resolves with the answer line.
  askBytes(bytes) {
    return new Promise((r) => {
      this.waiting = r;
      this.child.stdin.write(bytes);
    });
  }

  // Writes `line` and expects no answer (a notification).
  tell(line) {
    this.child.stdin.write(line + '\n');
  }

  end() {
    return new Promise((r) => {
      this.child.on('close', r);
      this.child.stdin.end();
    });
  }
}
