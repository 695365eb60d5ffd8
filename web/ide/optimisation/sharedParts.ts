// The results of one search repeat most of their parts: every run gets the same bars, runs with one window the
// same indicator line, a repeated parameter set the same trades. A search keeps up to 400 results, so a part
// equal to one already kept is replaced by that one and the copy is left to the collector. Results are only
// read once settled, so sharing their parts is invisible.

import { isObjectLike } from '../../frame';

/**
 * Deep equality of parsed JSON values, objects with their keys in the same order. A result parsed from the same
 * text twice passes; two equal objects with their keys in another order do not, which only means no sharing.
 */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!isObjectLike(a) || !isObjectLike(b)) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  // Key lists in order: a loop over the keys with an own-property test is ten times slower over the bars.
  const [keys, others] = [Object.keys(a), Object.keys(b)];
  if (keys.length !== others.length) return false;
  for (let i = 0; i < keys.length; i += 1) {
    const key = keys[i]!;
    if (key !== others[i] || !sameJson(a[key], b[key])) return false;
  }
  return true;
}

/** Equality of two containers whose children were shared already: the same children, by identity. */
function sameChildren(a: unknown, b: unknown): boolean {
  if (!isObjectLike(a) || !isObjectLike(b)) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((item, i) => item === b[i]);
  }
  const [keys, others] = [Object.keys(a), Object.keys(b)];
  return keys.length === others.length && keys.every((key, i) => key === others[i] && a[key] === b[key]);
}

/** Lists up to this long are looked into part by part (indicator lines); longer ones are compared whole (bars). */
const SMALL_LIST = 16;

/**
 * A sharer for the results of one search: it returns the result with each part that equals a part seen at
 * the same place before replaced by that earlier one. Parts are shared from the leaves up, so a container
 * is compared by the identity of its children. Keeps the last few distinct parts of each place.
 */
export function resultPartSharing(kept = 8, depth = 3): (result: unknown) => unknown {
  const pools = new Map<string, unknown[]>();
  const opened = (value: object, levels: number) => levels > 0 && (!Array.isArray(value) || value.length <= SMALL_LIST);
  const share = (value: unknown, place: string, levels: number): unknown => {
    if (!isObjectLike(value)) return value;
    const open = opened(value, levels);
    if (open) shareChildren(value, place, levels - 1);
    const pool = pools.get(place) ?? [];
    const same = pool.find((candidate) => (open ? sameChildren(candidate, value) : sameJson(candidate, value)));
    if (same !== undefined) return same;
    pool.unshift(value);
    if (pool.length > kept) pool.pop();
    pools.set(place, pool);
    return value;
  };
  const shareChildren = (value: Record<string, unknown> | unknown[], place: string, levels: number) => {
    if (Array.isArray(value)) value.forEach((item, i) => (value[i] = share(item, `${place}[]`, levels)));
    else for (const key of Object.keys(value)) value[key] = share(value[key], `${place}.${key}`, levels);
  };
  return (result) => {
    // The result's own object is small; its parts are what repeat.
    if (isObjectLike(result)) shareChildren(result, '', depth);
    return result;
  };
}
