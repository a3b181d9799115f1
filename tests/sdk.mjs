// The MCP SDK and zod, loaded from tests/node_modules with a message that
// says how to get them when they are missing.
export async function requireSdk() {
  try {
    const [{ McpServer }, { Client }, { StdioClientTransport }, { McpError }, zod] = await Promise.all([
      import('@modelcontextprotocol/sdk/server/mcp.js'),
      import('@modelcontextprotocol/sdk/client/index.js'),
      import('@modelcontextprotocol/sdk/client/stdio.js'),
      import('@modelcontextprotocol/sdk/types.js'),
      import('zod'),
    ]);
    return { McpServer, Client, StdioClientTransport, McpError, z: zod.z };
  } catch (e) {
    if (e.code !== 'ERR_MODULE_NOT_FOUND') throw e;
    throw new Error('the MCP SDK is not installed in tests/node_modules: run tools/setup.sh ' +
      '(or "cd tests && npm ci") first', { cause: e });
  }
}
