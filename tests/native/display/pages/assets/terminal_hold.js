// A page that cannot keep up with a shell: its output listener answers with a promise that it settles only
// later. Reports how much output reached it meanwhile, whether other events still did, and whether all of
// the output came once it let go.
const shell = window.__ORVANTELIX__;
const report = (value) => shell.invoke("report", value);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(done, limit = 30000) {
  const end = performance.now() + limit;
  while (!done() && performance.now() < end) await pause(20);
}
const decodedLength = (b64) => (b64.length / 4) * 3 - (b64.endsWith("==") ? 2 : b64.endsWith("=") ? 1 : 0);

// A shell that writes `total` bytes and ends; its session id.
async function startBurst(shellId, total) {
  const id = await shell.invoke("ide_terminal_spawn", { cwd: null, shellId });
  await shell.invoke("ide_terminal_write", { id, dataB64: btoa(`head -c ${total} /dev/zero | tr '\\0' x; exit\n`) });
  return id;
}

// Until the count has grown and then stayed the same between two looks.
async function untilStill(count) {
  let last = -1;
  await until(() => {
    const now = count();
    const still = now === last && now > 0;
    last = now;
    return still;
  }, 20000);
}

export async function run(shellId, total) {
  try {
    let bytes = 0;
    let exit = null;
    let probes = 0;
    let letGo;
    const held = new Promise((resolve) => (letGo = resolve));
    let holding = true;
    const onOutput = shell.transformCallback((message) => {
      bytes += decodedLength(message.payload.dataB64);
      return holding ? held : undefined;
    });
    const onExit = shell.transformCallback((message) => (exit = message.payload));
    const onProbe = shell.transformCallback(() => probes++);
    await shell.invoke("plugin:event|listen", { event: "ide-terminal-output", handler: onOutput });
    await shell.invoke("plugin:event|listen", { event: "ide-terminal-exit", handler: onExit });
    await shell.invoke("plugin:event|listen", { event: "probe", handler: onProbe });

    const id = await startBurst(shellId, total);
    // The shell writes far more than may wait for the page: the output stops growing at that bound.
    await untilStill(() => bytes);
    await pause(1000);
    const whileHeld = bytes;
    await shell.invoke("plugin:event|emit", { event: "probe", payload: null });
    await until(() => probes > 0, 5000);
    holding = false;
    letGo();
    await until(() => exit !== null, 60000);
    await report({ kind: "terminal-hold", whileHeld, probes, bytes, exit });
  } catch (error) {
    await report({ kind: "terminal-hold", error: String(error) });
  }
}

// Holds the shell's output, then reloads the page while the promise is still pending.
export async function holdThenReload(shellId, total) {
  try {
    let bytes = 0;
    // Never let go: only the page going away does. (The page keeps the promise's resolver, as the terminal
    // view does; a promise nothing can settle may be collected.)
    let keep;
    const held = new Promise((resolve) => (keep = resolve));
    window.heldOutput = keep;
    const onOutput = shell.transformCallback((message) => {
      bytes += decodedLength(message.payload.dataB64);
      return held;
    });
    await shell.invoke("plugin:event|listen", { event: "ide-terminal-output", handler: onOutput });
    const id = await startBurst(shellId, total);
    await untilStill(() => bytes);
    await pause(500);
    await report({ kind: "terminal-held", id, bytes });
    location.reload();
  } catch (error) {
    await report({ kind: "terminal-held", error: String(error) });
  }
}

// Whether the session, held by the page before it, ends now that nothing holds it: writes to it are
// answered until then.
export async function sessionEnds(id) {
  let answer = "running";
  const end = performance.now() + 30000;
  while (answer === "running" && performance.now() < end) {
    answer = await shell.invoke("ide_terminal_write", { id, dataB64: "" }).then(() => "running", (error) => error);
    if (answer === "running") await pause(100);
  }
  await report({ kind: "terminal-ended", answer });
}
