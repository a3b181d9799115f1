// An MCP Bundle (.mcpb) as an agent host handles it: unpacked by the
// official tool (@anthropic-ai/mcpb), and its server's command and
// environment resolved from the manifest as the host resolves them.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './bridge.mjs';

export const MCPB_CLI = path.join(repoRoot, 'tests/node_modules/.bin/mcpb');

// Runs the mcpb command-line tool: { code, out } (standard output and error).
export function mcpb(args) {
  if (!fs.existsSync(MCPB_CLI)) {
    throw new Error('the mcpb tool is not installed in tests/node_modules: run tools/setup.sh');
  }
  return new Promise((resolve) => {
    execFile(MCPB_CLI, args, { encoding: 'utf8' }, (error, stdout, stderr) =>
      resolve({ code: error ? error.code : 0, out: stdout + stderr }));
  });
}

// Unpacks `file` into `folder` (emptied first); the parsed manifest.
export async function unpackBundle(file, folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  const run = await mcpb(['unpack', file, folder]);
  if (run.code !== 0) throw new Error(`mcpb unpack ${file} failed: ${run.out}`);
  return JSON.parse(fs.readFileSync(path.join(folder, 'manifest.json'), 'utf8'));
}

// The server's command, arguments and environment for a Windows host:
// ${__dirname} is the bundle's folder as the host sees it (`dirname`),
// ${user_config.KEY} the user's value or else the setting's default, and
// the platform's overrides apply.
export function serverLaunch(manifest, dirname, userValues = {}) {
  const config = manifest.server.mcp_config;
  const overrides = config.platform_overrides?.win32 ?? {};
  const resolve = (text) => text.replace(/\$\{([^}]+)\}/g, (whole, name) => {
    if (name === '__dirname') return dirname;
    const key = /^user_config\.(.+)$/.exec(name)?.[1];
    if (key !== undefined) {
      const value = userValues[key] ?? manifest.user_config?.[key]?.default;
      if (value === undefined) throw new Error(`no value for ${whole}`);
      return String(value);
    }
    throw new Error(`unknown variable ${whole} in the manifest`);
  });
  const command = overrides.command ?? config.command;
  const args = overrides.args ?? config.args ?? [];
  const env = { ...(config.env ?? {}), ...(overrides.env ?? {}) };
  return {
    command: resolve(command),
    args: args.map(resolve),
    env: Object.fromEntries(Object.entries(env).map(([k, v]) => [k, resolve(v)])),
  };
}
