// A stand-in for the notes application's agent endpoint: a real MCP server
// from the official SDK behind the endpoint's JSON-over-POST form.
//
//   POST /api/v1/mcp    one JSON-RPC message in; 200 with its one response,
//                       204 for a notification, 401 without the bearer token
//   GET  /api/v1/status 200
//
// The server offers a small notes tool set so that a session through the
// bridge does real work: adding notes and searching them.
import http from 'node:http';
import { requireSdk } from './sdk.mjs';

const { McpServer, z } = await requireSdk();

// The server side of one POST at a time: the adapter hands the message to
// the MCP server and waits for the response carrying the same id.
class PostAdapterTransport {
  pending = new Map();

  async start() {}

  async close() {
    this.onclose?.();
  }

  async send(message) {
    const waiter = 'id' in message ? this.pending.get(message.id) : undefined;
    if (waiter && !('method' in message)) {
      this.pending.delete(message.id);
      waiter(message);
    }
    // Anything else the server sends on its own (progress, logging) has no
    // way back over a single POST; the application drops it as well.
  }

  // Resolves with the response, or with null for a notification.
  exchange(message) {
    if (!('id' in message) || !('method' in message)) {
      this.onmessage?.(message);
      return Promise.resolve(null);
    }
    return new Promise((resolveResponse) => {
      this.pending.set(message.id, resolveResponse);
      this.onmessage?.(message);
    });
  }
}

function notesServer() {
  const server = new McpServer({ name: 'zandrel-notes-standin', version: '1.0.0' });
  const notes = [];
  server.registerTool('add_note', {
    description: 'Adds a note with a title and a body',
    inputSchema: { title: z.string(), body: z.string() },
  }, async ({ title, body }) => {
    notes.push({ title, body });
    return { content: [{ type: 'text', text: `Saved note #${notes.length}: ${title}` }] };
  });
  server.registerTool('search_notes', {
    description: 'Lists the titles of notes whose title or body contains the query',
    inputSchema: { query: z.string() },
  }, async ({ query }) => {
    const q = query.toLowerCase();
    const hits = notes.filter((n) => (n.title + '\n' + n.body).toLowerCase().includes(q)).map((n) => n.title);
    return { content: [{ type: 'text', text: hits.length ? hits.join('\n') : 'no match' }] };
  });
  return server;
}

export class AppEndpoint {
  // token: the bearer token the endpoint accepts.
  constructor({ token }) {
    this.token = token;
    this.exchanges = []; // { request, status, response } per POST
    this.failures = []; // scripted answers: { method, status, body }
  }

  static async start(options) {
    const app = new AppEndpoint(options);
    app.transport = new PostAdapterTransport();
    app.mcp = notesServer();
    await app.mcp.connect(app.transport);
    app.http = http.createServer((req, res) => app.#handle(req, res).catch(() => res.destroy()));
    await new Promise((r) => app.http.listen({ port: options.port ?? 0, host: '127.0.0.1' }, r));
    app.port = app.http.address().port;
    return app;
  }

  get url() {
    return `http://127.0.0.1:${this.port}/api/v1/mcp`;
  }

  // The next message calling `method` is answered with this status and body
  // instead of going to the MCP server, as when the application is busy.
  failNext(method, status, body) {
    this.failures.push({ method, status, body });
  }

  async close() {
    this.http.closeAllConnections();
    await new Promise((r) => this.http.close(r));
    await this.mcp.close();
  }

  async #handle(req, res) {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = Buffer.concat(chunks).toString('utf8');
    const answer = (status, text, type = 'application/json') => {
      res.writeHead(status, text ? { 'Content-Type': type } : {});
      res.end(text);
      return { status, text };
    };
    if (req.method === 'GET' && req.url === '/api/v1/status') return answer(200, '{"status":"ok"}');
    if (req.method !== 'POST' || req.url !== '/api/v1/mcp') return answer(404, '{"error":"not found"}');
    const record = (a) => this.exchanges.push({ request: body, status: a.status, response: a.text });
    if (req.headers.authorization !== `Bearer ${this.token}`) return record(answer(401, '{"error":"unauthorized"}'));
    let message;
    try {
      message = JSON.parse(body);
    } catch {
      return record(answer(400, '{"error":"body is not JSON"}'));
    }
    const failure = this.failures.findIndex((f) => f.method === message?.method);
    if (failure >= 0) {
      const [f] = this.failures.splice(failure, 1);
      return record(answer(f.status, f.body, 'text/plain'));
    }
    if (Array.isArray(message)) return record(answer(400, '{"error":"batches are not supported"}'));
    const response = await this.transport.exchange(message);
    return record(response ? answer(200, JSON.stringify(response)) : answer(204, ''));
  }
}
