import { greet } from "./util.js";
export const lazyValue = greet("lazy");
