// A shell that writes without end (`yes`) for a while, stopped with Ctrl-C, under a page that takes all of
// its output or one whose listener never settles. Reports how much output arrived and how long the program
// took to answer another command meanwhile.
const shell = window.__ORVANTELIX__;
const report = (value) => shell.invoke("report", value);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const decodedLength = (b64) => (b64.length / 4) * 3 - (b64.endsWith("==") ? 2 : b64.endsWith("=") ? 1 : 0);

let id = null;
let bytes = 0;
let holding = false;
// Garbage the page makes while it holds the output, so that its collector runs as a busy page's does.
let litter = [];

export async function open(shellId) {
  try {
    const onOutput = shell.transformCallback((message) => {
      bytes += decodedLength(message.payload.dataB64);
      // Nothing keeps this promise but the program's wait for it.
      return holding ? new Promise(() => {}) : undefined;
    });
    await shell.invoke("plugin:event|listen", { event: "ide-terminal-output", handler: onOutput });
    id = await shell.invoke("ide_terminal_spawn", { cwd: null, shellId });
    await report({ kind: "flood-open", id });
  } catch (error) {
    await report({ kind: "flood-open", error: String(error) });
  }
}

const type = (keys) => shell.invoke("ide_terminal_write", { id, dataB64: btoa(keys) });

// The median time of `count` calls of another command, spread over the flood.
async function commandTimes(count, spacing) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    await shell.invoke("get_backend_port").catch(() => null);
    times.push(performance.now() - start);
    await pause(spacing);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

// One flood of `ms` milliseconds, longer until `atLeast` bytes have arrived (a slow machine moves less in that
// time), but never past 100 s; `hold` makes the listener answer with promises that never settle.
export async function flood(ms, hold, atLeast = 0) {
  try {
    holding = hold;
    const before = bytes;
    await type("yes\n");
    const end = performance.now() + ms;
    const limit = performance.now() + Math.max(ms, 100000);
    const median = await commandTimes(20, ms / 25);
    while (performance.now() < end || (bytes - before < atLeast && performance.now() < limit)) {
      if (hold) litter.push(new Array(1 << 18).fill(litter.length));
      if (litter.length > 64) litter = [];
      await pause(20);
    }
    litter = [];
    await type("\x03");
    // The output has stopped once the count stays the same for a while.
    const stop = performance.now() + 60000;
    for (let last = -1; bytes !== last && performance.now() < stop; ) {
      last = bytes;
      await pause(500);
    }
    await report({ kind: "flood", bytes: bytes - before, median });
  } catch (error) {
    await report({ kind: "flood", error: String(error) });
  }
}
