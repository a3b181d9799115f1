// A scriptable HTTP/1.1 endpoint on 127.0.0.1 for whole-program tests of the
// bridge. It speaks raw TCP (not node:http) so that it can answer anything a
// broken or hostile application might: any status, headers and body, chunked,
// slow, cut short, garbage, or nothing at all. Every request is recorded with
// its raw bytes, so tests can compare exactly what the bridge put on the wire.
//
// An answer is a plain object, built with the helpers below:
//   reply(status, body, headers)   complete response with Content-Length
//   raw(bytes, {close})            these bytes verbatim, then maybe close
//   chunked(status, chunks, {delayMs})
//   cutShort(status, announced, sent)
//   redirect(status, location)
//   silent()                       read the request, never answer
//   closeNow()                     close without a byte of answer
//   resetAfter(bytes)              these bytes, then a reset (RST), not a close
//   trickle(head, body, {everyMs}) the head, then the body a byte at a time
//   custom(async (socket, request) => ...) does the answering itself.
import net from 'node:net';

const CRLF = '\r\n';

export function reply(status, body = '', headers = {}) {
  return { kind: 'reply', status, body: Buffer.from(body), headers };
}
export function raw(bytes, { close = true } = {}) {
  return { kind: 'raw', bytes: Buffer.from(bytes), close };
}
export function chunked(status, chunks, { delayMs = 0, trailer = '0\r\n\r\n' } = {}) {
  return { kind: 'chunked', status, chunks: chunks.map((c) => Buffer.from(c)), delayMs, trailer };
}
export function cutShort(status, announced, sent) {
  return { kind: 'cutShort', status, announced, sent: Buffer.from(sent) };
}
export function redirect(status, location, body = '') {
  return reply(status, body, { Location: location });
}
export function silent() {
  return { kind: 'silent' };
}
export function closeNow() {
  return { kind: 'closeNow' };
}
export function resetAfter(bytes, { delayMs = 20 } = {}) {
  return { kind: 'resetAfter', bytes: Buffer.from(bytes), delayMs };
}
export function trickle(head, body, { everyMs = 500 } = {}) {
  return { kind: 'trickle', head: Buffer.from(head), body: Buffer.from(body), everyMs };
}
export function custom(fn) {
  return { kind: 'custom', fn };
}

const REASONS = {
  200: 'OK', 201: 'Created', 202: 'Accepted', 204: 'No Content',
  300: 'Multiple Choices', 301: 'Moved Permanently', 302: 'Found', 303: 'See Other',
  307: 'Temporary Redirect', 308: 'Permanent Redirect', 400: 'Bad Request',
  401: 'Unauthorized', 404: 'Not Found', 500: 'Internal Server Error',
  503: 'Service Unavailable',
};

function statusLine(status) {
  return `HTTP/1.1 ${status} ${REASONS[status] ?? 'Whatever'}${CRLF}`;
}

function headLines(headers) {
  return Object.entries(headers).map(([k, v]) => `${k}: ${v}${CRLF}`).join('');
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The application's answers when a test does not script them: the status
// route is up, and every POST is echoed back as its own reply. Echoing lets
// a test see on standard output exactly which body the bridge forwarded.
export function appLike(post = (req) => reply(200, req.body)) {
  const next = Array.isArray(post) ? sequence(post) : post;
  return (req) => {
    if (req.method === 'GET' && req.target === '/api/v1/status') return reply(200, 'up');
    return next(req);
  };
}

// Answers from a list, one per request in arrival order; past the end,
// `rest` answers (by default a 599 that makes an unplanned request visible).
export function sequence(list, rest = () => reply(599, 'unscripted request')) {
  let i = 0;
  return (req) => (i < list.length ? resolve(list[i++], req) : rest(req));
}

// A list entry or handler result is an answer, or a function of the
// request that returns one.
function resolve(answer, req) {
  return typeof answer === 'function' ? answer(req) : answer;
}

export class Endpoint {
  // handler(request) → answer; see the helpers above.
  constructor(handler = appLike()) {
    this.handler = handler;
    this.requests = [];
    this.connections = 0;
    this.inFlight = 0;
    this.maxInFlight = 0;
    this.sockets = new Set();
    this.waiters = [];
  }

  static async start(handler, { port = 0 } = {}) {
    const ep = new Endpoint(handler);
    await ep.listen(port);
    return ep;
  }

  listen(port = this.port ?? 0) {
    this.server = net.createServer((sock) => this.#serve(sock));
    return new Promise((resolveListen, reject) => {
      this.server.once('error', reject);
      this.server.listen({ port, host: '127.0.0.1', exclusive: true }, () => {
        this.port = this.server.address().port;
        resolveListen();
      });
    });
  }

  // Stops accepting connections (the port then refuses) but keeps the
  // recorded requests; listen() again opens the same port.
  stopListening() {
    return new Promise((r) => this.server.close(() => r()));
  }

  url(path = '/api/v1/mcp') {
    return `http://127.0.0.1:${this.port}${path}`;
  }

  get posts() {
    return this.requests.filter((r) => r.method === 'POST');
  }

  // Resolves once `n` requests have been recorded.
  waitForRequests(n) {
    if (this.requests.length >= n) return Promise.resolve();
    return new Promise((r) => this.waiters.push({ n, r }));
  }

  async close() {
    for (const s of this.sockets) s.destroy();
    if (this.server.listening) await this.stopListening();
  }

  #serve(sock) {
    const connId = ++this.connections;
    this.sockets.add(sock);
    sock.on('close', () => this.sockets.delete(sock));
    sock.on('error', () => {});
    // What has come and is not yet a whole request. Chunks are joined only
    // once a whole request can be there, so a body of many megabytes is
    // copied once, not once per chunk.
    let chunks = [];
    let length = 0;
    let need = 1;
    let busy = false;
    const pump = async () => {
      if (busy) return;
      busy = true;
      try {
        while (length >= need) {
          const buf = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, length);
          const { req, size } = parseRequest(buf);
          if (!req) {
            chunks = [buf];
            need = size;
            break;
          }
          const rest = buf.subarray(req.raw.length);
          chunks = rest.length ? [rest] : [];
          length = rest.length;
          need = 1;
          req.connId = connId;
          this.requests.push(req);
          this.waiters = this.waiters.filter((w) => (this.requests.length >= w.n ? (w.r(), false) : true));
          this.inFlight++;
          this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
          try {
            await this.#answer(sock, req);
          } finally {
            this.inFlight--;
          }
        }
      } finally {
        busy = false;
      }
    };
    sock.on('data', (d) => {
      chunks.push(d);
      length += d.length;
      pump().catch(() => sock.destroy());
    });
  }

  async #answer(sock, req) {
    let a = resolve(this.handler, req);
    if (a && typeof a.then === 'function') a = await a;
    const write = (b) => new Promise((r) => (sock.destroyed ? r() : sock.write(b, () => r())));
    switch (a.kind) {
      case 'reply': {
        const headers = { ...a.headers };
        if (!Object.keys(headers).some((k) => k.toLowerCase() === 'content-length')) {
          headers['Content-Length'] = a.body.length;
        }
        await write(Buffer.concat([Buffer.from(statusLine(a.status) + headLines(headers) + CRLF), a.body]));
        return;
      }
      case 'raw':
        await write(a.bytes);
        if (a.close) sock.end();
        return;
      case 'chunked': {
        await write(statusLine(a.status) + `Transfer-Encoding: chunked${CRLF}${CRLF}`);
        for (const c of a.chunks) {
          if (a.delayMs) await sleep(a.delayMs);
          await write(Buffer.concat([Buffer.from(c.length.toString(16) + CRLF), c, Buffer.from(CRLF)]));
        }
        await write(a.trailer);
        return;
      }
      case 'cutShort':
        await write(Buffer.concat([
          Buffer.from(statusLine(a.status) + `Content-Length: ${a.announced}${CRLF}${CRLF}`), a.sent]));
        sock.end();
        return;
      case 'silent':
        return new Promise((r) => sock.once('close', r));
      case 'custom':
        return a.fn(sock, req);
      case 'closeNow':
        sock.destroy();
        return;
      case 'resetAfter':
        if (a.bytes.length) await write(a.bytes);
        // The bytes leave before the reset, which would otherwise discard them.
        await sleep(a.delayMs);
        if (!sock.destroyed) sock.resetAndDestroy();
        return;
      case 'trickle':
        await write(a.head);
        for (const byte of a.body) {
          if (sock.destroyed) return;
          await sleep(a.everyMs);
          await write(Buffer.from([byte]));
        }
        sock.end();
        return;
      default:
        throw new Error(`unknown answer ${JSON.stringify(a)}`);
    }
  }
}

// One request from the front of `buf` as { req }, or, while it is
// incomplete, { size }: the length of buffer worth trying again with.
// Bodies are framed by Content-Length only: the bridge never sends chunked.
function parseRequest(buf) {
  const end = buf.indexOf('\r\n\r\n');
  if (end < 0) return { size: buf.length + 1 };
  const head = buf.subarray(0, end).toString('latin1');
  const [requestLine, ...lines] = head.split('\r\n');
  const headers = lines.map((l) => {
    const i = l.indexOf(':');
    return [l.slice(0, i), l.slice(i + 1).trim()];
  });
  const cl = headers.find(([k]) => k.toLowerCase() === 'content-length');
  const bodyLength = cl ? Number(cl[1]) : 0;
  if (buf.length < end + 4 + bodyLength) return { size: end + 4 + bodyLength };
  const [method, target] = requestLine.split(' ');
  return {
    req: {
      raw: Buffer.from(buf.subarray(0, end + 4 + bodyLength)),
      head,
      method,
      target,
      headers,
      header(name) {
        const h = headers.find(([k]) => k.toLowerCase() === name.toLowerCase());
        return h ? h[1] : undefined;
      },
      body: Buffer.from(buf.subarray(end + 4, end + 4 + bodyLength)),
    },
  };
}

// The request head with what legitimately varies between runs replaced:
// the endpoint's port and the HTTP client's User-Agent text.
export function normaliseHead(req, port) {
  return req.head
    .replaceAll(`:${port}`, ':PORT')
    .replace(/^User-Agent: .*$/m, 'User-Agent: UA');
}

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
export async function refusedPort() {
  const s = net.createServer();
  await new Promise((r) => s.listen({ port: 0, host: '127.0.0.1' }, r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}
