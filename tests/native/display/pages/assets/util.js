export const greet = (who) => `module:${who}`;
