// Times tools/call lights_set through the MCP SDK's own client over stdio.
//   node client.mjs CALLS COMMAND [ARGS...]
// Prints one line: the per-call times in microseconds, sorted, space-separated.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [calls, command, ...args] = process.argv.slice(2);
const transport = new StdioClientTransport({ command, args, env: process.env, stderr: "ignore" });
const client = new Client({ name: "lumora-bench", version: "1.0.0" });
await client.connect(transport);

const call = async (i) => {
  const result = await client.callTool({
    name: "lights_set",
    arguments: { id: "mock-rgbww", brightness: 20 + (i % 60) },
  });
  if (result.isError) throw new Error(`lights_set failed: ${JSON.stringify(result.content)}`);
};

// The bridge may still be reaching the engine: the first successful call ends the warm-up.
let ready = false;
for (let i = 0; i < 250 && !ready; ++i) {
  try {
    await call(i);
    ready = true;
  } catch {
    await new Promise((r) => setTimeout(r, 20));
  }
}
if (!ready) throw new Error("no successful call during the warm-up");
for (let i = 0; i < 20; ++i) await call(i);

const micros = [];
for (let i = 0; i < Number(calls); ++i) {
  const start = process.hrtime.bigint();
  await call(i);
  micros.push(Number(process.hrtime.bigint() - start) / 1000);
}
micros.sort((a, b) => a - b);
console.log(micros.map((m) => m.toFixed(1)).join(" "));
await client.close();
