// A name server on a loopback address of its own, and a way to run the
// bridge with it as its only resolver, for tests of name resolution that
// never ends.
//
// The server answers every A query with 127.0.0.1 (and every other query
// with no record) until told to hold; from then on it keeps every query
// unanswered (over TCP it answers none), until the test answers what it
// holds: all of it (`release`), or only what comes from then on
// (`answerNewOnly`), so a lookup already under way stays unanswered while a
// fresh one is answered. A query sent again for a held lookup (same id and
// question) stays held. The bridge sees it through a resolver
// file bind-mounted over /etc/resolv.conf in a mount namespace of the
// bridge's own (`unshare -m`), so nothing else on the machine is affected.
import dgram from 'node:dgram';
import net from 'node:net';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

// The answer to a DNS query: the same id and question, and for type A one
// record pointing at 127.0.0.1.
function answer(query) {
  let end = 12;
  while (end < query.length && query[end] !== 0) end += query[end] + 1;
  const question = query.subarray(12, end + 5);
  const type = query.readUInt16BE(end + 1);
  const head = Buffer.alloc(12);
  query.copy(head, 0, 0, 2);
  head.writeUInt16BE(0x8180, 2);  // a response, recursion desired and available, no error
  head.writeUInt16BE(1, 4);
  head.writeUInt16BE(type === 1 ? 1 : 0, 6);
  const record = Buffer.from([0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 127, 0, 0, 1]);
  return Buffer.concat(type === 1 ? [head, question, record] : [head, question]);
}

export class NameServer {
  static async start() {
    // A loopback address of its own, so that port 53 is surely free there.
    for (let tries = 0; tries < 20; tries++) {
      const host = `127.${1 + Math.floor(Math.random() * 250)}.${1 + Math.floor(Math.random() * 250)}.${2 + Math.floor(Math.random() * 250)}`;
      const server = new NameServer(host);
      try {
        await server.#listen();
        return server;
      } catch (e) {
        await server.close();
        if (e.code !== 'EADDRINUSE') throw e;
      }
    }
    throw new Error('no free loopback address for a name server');
  }

  constructor(host) {
    this.host = host;
    this.holding = false;
    this.held = new Map();  // query key -> the last copy of the query and where it came from
    this.kept = new Set();  // keys of queries held before answerNewOnly()
    this.queries = 0;
    this.sockets = new Set();
  }

  // Holds every query from now on.
  hold() {
    this.holding = true;
    this.kept.clear();
  }

  // Answers every query held, and every one from now on.
  release() {
    this.holding = false;
    this.kept.clear();
    for (const { msg, peer } of this.held.values()) this.udp.send(answer(msg), peer.port, peer.address);
    this.held.clear();
  }

  // Keeps holding the queries held so far (and copies of them sent again),
  // and answers every other one from now on.
  answerNewOnly() {
    this.holding = false;
    this.kept = new Set(this.held.keys());
  }

  async #listen() {
    this.udp = dgram.createSocket('udp4');
    this.udp.on('message', (msg, peer) => {
      this.queries++;
      if (msg.length <= 12) return;
      // The id and the question: the same in a query sent again.
      const key = Buffer.concat([msg.subarray(0, 2), msg.subarray(12)]).toString('hex');
      if (this.holding || this.kept.has(key)) {
        this.held.set(key, { msg, peer });
        return;
      }
      this.udp.send(answer(msg), peer.port, peer.address);
    });
    await new Promise((r, reject) => { this.udp.once('error', reject); this.udp.bind(53, this.host, r); });
    this.tcp = net.createServer((sock) => {
      // Reads whatever comes and answers nothing.
      this.sockets.add(sock);
      sock.on('data', () => { this.queries++; });
      sock.on('error', () => {});
      sock.on('close', () => this.sockets.delete(sock));
    });
    await new Promise((r, reject) => { this.tcp.once('error', reject); this.tcp.listen(53, this.host, r); });
  }

  async close() {
    for (const s of this.sockets) s.destroy();
    if (this.udp) await new Promise((r) => { try { this.udp.close(r); } catch { r(); } });
    if (this.tcp?.listening) await new Promise((r) => this.tcp.close(r));
  }

  // A resolver file naming only this server, waiting long and often: the
  // bridge's own limit must be what ends a resolution.
  writeResolverFile(dir) {
    const file = path.join(dir, 'resolv.conf');
    fs.writeFileSync(file, `nameserver ${this.host}\noptions timeout:30 attempts:5\n`);
    return file;
  }
}

// The words that run a command with `resolverFile` as its /etc/resolv.conf.
export function withResolverFile(resolverFile) {
  return ['unshare', '-m', 'sh', '-c', 'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolverFile];
}

// Why a resolver file of the test's own cannot be had here, or null when it can.
export function resolverFileUnavailable() {
  if (process.platform !== 'linux') return 'needs Linux mount namespaces';
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-resolv-'));
  try {
    const file = path.join(dir, 'resolv.conf');
    fs.writeFileSync(file, 'nameserver 127.0.0.1\n');
    const run = spawnSync(withResolverFile(file)[0], [...withResolverFile(file).slice(1), 'true'], { encoding: 'utf8' });
    if (run.error) return `cannot run unshare: ${run.error.message}`;
    if (run.status !== 0) return `cannot bind-mount a resolver file in a mount namespace (needs root): ${run.stderr.trim()}`;
    return null;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
