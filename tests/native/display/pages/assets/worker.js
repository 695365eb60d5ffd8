import { greet } from "./util.js";
self.onmessage = (event) => self.postMessage(greet(event.data));
