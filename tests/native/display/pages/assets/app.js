// Checks what a page of the program needs from its origin and from the command bridge, and reports through
// the test command "report".
import { greet } from "./util.js";

const shell = window.__ORVANTELIX__;
const report = (value) => shell.invoke("report", value);

async function pageChecks() {
  const result = { kind: "page", shell: window.__ORVANTELIX_SHELL__ === true, module: greet("static") };
  try {
    result.lazy = (await import("./lazy.js")).lazyValue;
  } catch (error) {
    result.lazy = "error: " + error;
  }
  try {
    const worker = new Worker("/assets/worker.js", { type: "module" });
    result.worker = await new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => resolve("error: " + event.message);
      worker.postMessage("worker");
    });
    worker.terminate();
  } catch (error) {
    result.worker = "error: " + error;
  }
  try {
    const response = await fetch("/backend_port.json?cb=1");
    result.portFile = await response.text();
    result.portType = response.headers.get("content-type");
  } catch (error) {
    result.portFile = "error: " + error;
  }
  result.stored = localStorage.getItem("orvantelix-test");
  return result;
}

const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error, type: typeof error }));

window.tests = {
  async store(value) {
    localStorage.setItem("orvantelix-test", value);
    await report({ kind: "stored", value: localStorage.getItem("orvantelix-test") });
  },

  async roundTrip(value, message) {
    // A text long enough to travel after the message, with what could be taken for the message's own end.
    const long = (value.text + '\n\r{"id":2,"key":"x"}\n').repeat(3000);
    const longEcho = await settle(shell.invoke("echo", { value: long, n: value.n }));
    await report({
      long: { length: long.length, same: longEcho.value === long, error: longEcho.error ?? null },
      brokenLong: await settle(shell.invoke("echo", { value: "\ud800" + long })),
      kind: "roundTrip",
      echo: await settle(shell.invoke("echo", { value })),
      fail: await settle(shell.invoke("fail", { message })),
      later: await settle(shell.invoke("later", { value })),
      missing: await settle(shell.invoke("nope")),
      badArgs: await settle(shell.invoke("echo", [1, 2])),
    });
  },

  async programCommands() {
    await report({
      kind: "programCommands",
      port: await settle(shell.invoke("get_backend_port")),
      memory: await settle(shell.invoke("get_native_memory_stats")),
      missing: await settle(shell.invoke("nope")),
      refused: await settle(shell.invoke("plugin:window|set_focus")),
    });
  },

  async events(count, text) {
    const seen = [];
    let problem = null;
    const done = new Promise((resolve) => {
      const onEvent = shell.transformCallback((message) => {
        if (message.event !== "burst" || message.payload.text !== text) problem ??= message;
        seen.push(message.payload.i);
      });
      const onDone = shell.transformCallback((message) => resolve(message.payload.count), true);
      Promise.all([
        shell.invoke("plugin:event|listen", { event: "burst", handler: onEvent }),
        shell.invoke("plugin:event|listen", { event: "burst-done", handler: onDone }),
      ]).then(() => shell.invoke("burst", { event: "burst", count, text }));
    });
    const announced = await done;
    const inOrder = seen.every((value, index) => value === index);
    await report({ kind: "events", announced, received: seen.length, inOrder, problem });
  },
};

pageChecks().then(report, (error) => report({ kind: "page", error: String(error) }));
