// Drives one terminal session the way the IDE's terminal panel does, through the command bridge only, and
// reports what it saw through the test command "report".
const shell = window.__ORVANTELIX__;
const report = (value) => shell.invoke("report", value);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bytesOf = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
// The typed line is echoed as "echo h''i": only the shell's answer reads "hi". Typing may come before the
// prompt, so the answer can follow the prompt on its line.
const answerLine = /hi\r?\n/;
// Waits by the clock, not by a count of pauses: a page's timers can fire late.
async function until(done, limit = 30000) {
  const end = performance.now() + limit;
  while (!done() && performance.now() < end) await pause(20);
}

export async function run(shellId) {
  try {
    const decoder = new TextDecoder();
    let text = "";
    let outputs = 0;
    let exit = null;
    let outputsAfterExit = 0;
    let exits = 0;
    const onOutput = shell.transformCallback((message) => {
      if (exit !== null) outputsAfterExit++;
      outputs++;
      text += decoder.decode(bytesOf(message.payload.dataB64), { stream: true });
    });
    const onExit = shell.transformCallback((message) => {
      exits++;
      exit = message.payload;
    });
    await shell.invoke("plugin:event|listen", { event: "ide-terminal-output", handler: onOutput });
    await shell.invoke("plugin:event|listen", { event: "ide-terminal-exit", handler: onExit });

    const shells = await shell.invoke("ide_terminal_list_shells");
    const id = await shell.invoke("ide_terminal_spawn", { cwd: null, shellId });
    const type = (keys) => shell.invoke("ide_terminal_write", { id, dataB64: btoa(keys) });
    await shell.invoke("ide_terminal_resize", { id, rows: 30, cols: 100 });
    await type("echo h''i\n");
    await until(() => answerLine.test(text));
    const sawHi = answerLine.test(text);
    await type("exit\n");
    await until(() => exit !== null);
    await pause(200);  // a second exit event would arrive in this time
    const afterExit = await shell.invoke("ide_terminal_write", { id, dataB64: "aGk=" }).catch((error) => error);
    const badBase64 = await shell.invoke("ide_terminal_write", { id, dataB64: "aGk" }).catch((error) => error);
    const badArgs = await shell.invoke("ide_terminal_resize", { id, rows: 70000, cols: 80 }).catch((error) => error);
    await report({ kind: "terminal", shells, id, sawHi, exit, exits, outputs, outputsAfterExit, afterExit, badBase64, badArgs });
  } catch (error) {
    await report({ kind: "terminal", error: String(error) });
  }
}
