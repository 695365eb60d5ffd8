// Drives one terminal session the way the IDE's terminal panel does, through the command bridge only, and
// reports what it saw through the test command "report".
const shell = window.__ORVANTELIX__;
const report = (value) => shell.invoke("report", value);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bytesOf = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
const answerLine = /(^|\n)hi\r?\n/;  // the echo of the typed line reads "echo hi", not "hi" on a line of its own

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
    await type("echo hi\n");
    for (let waited = 0; !answerLine.test(text) && waited < 30000; waited += 20) await pause(20);
    const sawHi = answerLine.test(text);
    await type("exit\n");
    for (let waited = 0; exit === null && waited < 30000; waited += 20) await pause(20);
    await pause(200);  // a second exit event would arrive in this time
    const afterExit = await shell.invoke("ide_terminal_write", { id, dataB64: "aGk=" }).catch((error) => error);
    const badBase64 = await shell.invoke("ide_terminal_write", { id, dataB64: "aGk" }).catch((error) => error);
    const badArgs = await shell.invoke("ide_terminal_resize", { id, rows: 70000, cols: 80 }).catch((error) => error);
    await report({ kind: "terminal", shells, id, sawHi, exit, exits, outputs, outputsAfterExit, afterExit, badBase64, badArgs });
  } catch (error) {
    await report({ kind: "terminal", error: String(error) });
  }
}
