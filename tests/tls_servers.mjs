// Local TLS servers for the https tests, with certificates made for the run.
//
// As a module: startTlsServers() makes a test certificate authority and leaf
// certificates with the openssl tool in a temporary folder and starts one
// server per case on 127.0.0.1.
//
// As a program: node tls_servers.mjs <program> [args...] starts the servers,
// runs the program with ZANDREL_TEST_TLS_CA (the authority, DER in hex) and
// ZANDREL_TEST_TLS_PORTS ("name=port,...") in its environment, and exits
// with its status. The program may be a Windows one run through Wine:
// everything it needs comes through the environment.
//
// Servers:
//   good     localhost and 127.0.0.1, signed by the test authority
//   expired  the same names, validity ended in 2020
//   other    only other.example
//   plain    plain HTTP, no TLS
//   old      TLS 1.0 and 1.1 only
//   silent   accepts connections and never sends a byte
// The HTTP servers (good, expired, other, plain) answer
//   GET /bytes/N          N bytes of the alphabet over and over
//   POST /echo            the request body
//   any /headers          the request's header lines, "name: value\n" each
//   any /redirect?to=URL  302 to URL
//   any /api/v1/status    200 (the bridge's start-up probe)

import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import tls from "node:tls";
import { fileURLToPath } from "node:url";

function makeCertificates(dir) {
  const file = (name) => path.join(dir, name);
  const openssl = (...args) =>
    execFileSync("openssl", args, { stdio: ["ignore", "pipe", "pipe"] });

  openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2",
    "-keyout", file("ca.key"), "-out", file("ca.pem"), "-subj", "/CN=Zandrel Test Authority",
    "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  fs.writeFileSync(file("index.txt"), "");
  fs.writeFileSync(file("serial"), "1000\n");
  fs.mkdirSync(file("issued"));
  fs.writeFileSync(file("ca.cnf"), [
    "[ca]", "default_ca = test_ca",
    "[test_ca]",
    `database = ${file("index.txt")}`,
    `new_certs_dir = ${file("issued")}`,
    `serial = ${file("serial")}`,
    "default_md = sha256", "policy = any_name", "unique_subject = no",
    "[any_name]", "commonName = supplied", "",
  ].join("\n"));

  // dates: ["-days", "2"] or ["-startdate", ..., "-enddate", ...]
  const leaf = (name, subjectAltName, dates) => {
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", file(`${name}.key`),
      "-out", file(`${name}.csr`), "-subj", `/CN=${name}`);
    fs.writeFileSync(file(`${name}.ext`), [
      "basicConstraints = critical,CA:FALSE",
      "keyUsage = critical,digitalSignature,keyEncipherment",
      "extendedKeyUsage = serverAuth",
      `subjectAltName = ${subjectAltName}`, "",
    ].join("\n"));
    openssl("ca", "-batch", "-notext", "-config", file("ca.cnf"), "-cert", file("ca.pem"),
      "-keyfile", file("ca.key"), "-in", file(`${name}.csr`), "-out", file(`${name}.pem`),
      "-extfile", file(`${name}.ext`), ...dates);
    // The chain as servers send it: the leaf, then the authority.
    return {
      key: fs.readFileSync(file(`${name}.key`)),
      cert: Buffer.concat([fs.readFileSync(file(`${name}.pem`)), fs.readFileSync(file("ca.pem"))]),
    };
  };

  const local = "DNS:localhost,IP:127.0.0.1";
  return {
    authorityDer: openssl("x509", "-in", file("ca.pem"), "-outform", "DER"),
    good: leaf("localhost", local, ["-days", "2"]),
    expired: leaf("expired", local,
      ["-startdate", "20200101000000Z", "-enddate", "20200201000000Z"]),
    other: leaf("other.example", "DNS:other.example", ["-days", "2"]),
  };
}

function answer(request, response) {
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    const url = new URL(request.url, "http://any");
    const bytes = url.pathname.match(/^\/bytes\/(\d+)$/);
    let body;
    if (url.pathname === "/redirect") {
      response.writeHead(302, { Location: url.searchParams.get("to"), "Content-Length": 0 }).end();
      return;
    } else if (url.pathname === "/headers") {
      body = Buffer.from(Object.entries(request.headers).map(([n, v]) => `${n}: ${v}\n`).join(""));
    } else if (url.pathname === "/echo" && request.method === "POST") {
      body = Buffer.concat(chunks);
    } else if (bytes && request.method === "GET") {
      const size = Number(bytes[1]);
      body = Buffer.from("abcdefghijklmnopqrstuvwxyz".repeat(Math.ceil(size / 26)).slice(0, size));
    } else if (url.pathname === "/api/v1/status") {
      body = Buffer.from("{}");
    } else {
      response.writeHead(404, { "Content-Length": 0 }).end();
      return;
    }
    response.writeHead(200, { "Content-Length": body.length }).end(body);
  });
}

// Starts every server. Returns { authorityDer, ports: {name: port}, close() }.
export async function startTlsServers() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zandrel-tls-"));
  let certs;
  try {
    certs = makeCertificates(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  const silentSockets = new Set();
  const servers = {
    good: https.createServer(certs.good, answer),
    expired: https.createServer(certs.expired, answer),
    other: https.createServer(certs.other, answer),
    plain: http.createServer(answer),
    old: tls.createServer({
      ...certs.good, minVersion: "TLSv1", maxVersion: "TLSv1.1", ciphers: "DEFAULT:@SECLEVEL=0",
    }, (socket) => socket.end()),
    silent: net.createServer((socket) => {
      silentSockets.add(socket);
      socket.on("close", () => silentSockets.delete(socket));
    }),
  };
  // Handshake failures are what the tests provoke; they must not end the
  // servers.
  for (const server of Object.values(servers)) server.on("tlsClientError", () => {});
  await Promise.all(Object.values(servers).map((server) =>
    new Promise((resolve) => server.listen(0, "127.0.0.1", resolve))));

  const ports = Object.fromEntries(
    Object.entries(servers).map(([name, server]) => [name, server.address().port]));
  const close = async () => {
    for (const socket of silentSockets) socket.destroy();
    await Promise.all(Object.values(servers).map((server) => {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(resolve));
    }));
  };
  return { authorityDer: certs.authorityDer, ports, close };
}

async function runInside(command) {
  const servers = await startTlsServers();
  const child = spawn(command[0], command.slice(1), {
    stdio: "inherit",
    env: {
      ...process.env,
      ZANDREL_TEST_TLS_CA: servers.authorityDer.toString("hex"),
      ZANDREL_TEST_TLS_PORTS: Object.entries(servers.ports).map(([n, p]) => `${n}=${p}`).join(","),
    },
  });
  const status = await new Promise((resolve) => {
    child.on("error", (error) => {
      console.error(`tls_servers.mjs: cannot run ${command[0]}: ${error.message}`);
      resolve(127);
    });
    child.on("exit", (code, signal) => resolve(code ?? (signal ? 128 : 1)));
  });
  await servers.close();
  process.exit(status);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const command = process.argv.slice(2);
  if (command.length === 0) {
    console.error("usage: node tls_servers.mjs <program> [args...]");
    process.exit(2);
  }
  await runInside(command);
}
