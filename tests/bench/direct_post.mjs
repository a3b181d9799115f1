// The floor both benchmarks measure against: the bridge's POST made by hand
// on a fresh connection with no-delay, read until the announced length has
// arrived.
import net from 'node:net';

export function directPost(port, body, token) {
  const payload = Buffer.from(body);
  const head = `POST /api/v1/mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUser-Agent: bench\r\nAccept: */*\r\n` +
    `Authorization: Bearer ${token}\r\nContent-Type: application/json\r\nContent-Length: ${payload.length}\r\n\r\n`;
  return new Promise((resolvePost, reject) => {
    const sock = net.connect({ port, host: '127.0.0.1', noDelay: true }, () => sock.write(Buffer.concat([Buffer.from(head), payload])));
    const chunks = [];
    let need = -1;
    let got = 0;
    sock.on('data', (d) => {
      chunks.push(d);
      got += d.length;
      if (need < 0) {
        const all = Buffer.concat(chunks);
        const end = all.indexOf('\r\n\r\n');
        if (end < 0) return;
        need = end + 4 + Number(/content-length: (\d+)/i.exec(all.subarray(0, end).toString())[1]);
      }
      if (got >= need) {
        sock.destroy();
        resolvePost();
      }
    });
    sock.on('error', reject);
  });
}
