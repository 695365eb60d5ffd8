#!/usr/bin/env node
// Compares the program's text decoders with two implementations of the Encoding Standard written elsewhere:
// Node's TextDecoder (ICU) and the text-encoding package's decoder (the package the index tables come from).
// A case passes when the program's text equals Node's; where Node's differs, the program's must equal the
// package's, and the difference is counted per encoding with an example. Anything else fails.
// Usage: conformance.mjs <decode_probe> [encoding-indexes.js]
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import vm from 'node:vm';

const [probe, indexFile = '/usr/share/javascript/text-encoding/encoding-indexes.js'] = process.argv.slice(2);
if (!probe) {
  console.error('usage: conformance.mjs <decode_probe> [encoding-indexes.js]');
  process.exit(2);
}
const started = Date.now();

// The package's decoder, in a context of its own so that Node's TextDecoder does not shadow it.
const context = vm.createContext({});
for (const file of [indexFile, join(dirname(indexFile), 'encoding.js')])
  vm.runInContext(readFileSync(file, 'utf8'), context, { filename: file });
const PackageDecoder = context.TextDecoder;
const PackageBytes = vm.runInContext('Uint8Array', context);

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const utf8Hex = (text) => Buffer.from(text, 'utf8').toString('hex');

const failures = [];
const fail = (what) => {
  if (failures.length < 40 || process.env.ORV_ALL_FAILURES) console.error('FAIL', what);
  failures.push(what);
};

// The labels: each one the program lists and a few that are none, in the spellings a header may carry, must name
// the encoding Node names (or, where Node knows none, the package).
const labelCandidates = readLabelCandidates();
const labelQuery = labelCandidates.flatMap((l) => [l, l.toUpperCase(), ` ${l}\t`]);
const labelAnswers = spawnSync(probe, ['labels'], {
  input: labelQuery.join('\n') + '\n',
  encoding: 'utf8',
  maxBuffer: 1 << 26,
});
const programLabels = new Map(
  labelAnswers.stdout
    .split('\n')
    .slice(0, labelQuery.length)
    .map((line, i) => [labelQuery[i], line.slice(line.lastIndexOf('\t') + 1)]),
);
for (const label of labelQuery) {
  let node = '';
  try {
    node = new TextDecoder(label).encoding;
  } catch {
    // RangeError: not a label, or one whose decoder Node does not offer (replacement)
  }
  let pkg = '';
  try {
    pkg = new PackageDecoder(label).encoding;
  } catch {
    // not a label for the package
  }
  const ours = programLabels.get(label);
  // Neither TextDecoder offers the replacement encoding (the API refuses its labels), so the program's answer
  // for those stands unchecked here; the unit tests hold it.
  if (node === '' && pkg === '' && ours === 'replacement') continue;
  if (ours !== (node || pkg) && !(node === '' && ours === pkg))
    fail(`label ${JSON.stringify(label)}: program ${ours || 'none'}, Node ${node || 'none'}, package ${pkg || 'none'}`);
}

// The candidates: the labels the program lists and some that are no label.
function readLabelCandidates() {
  const source = readFileSync(new URL('../../../../native/services/text_decoding.cpp', import.meta.url), 'utf8');
  const listed = [...source.matchAll(/\{"([^"]+)", "[^"]+"\}/g)].map((m) => m[1]);
  return [...listed, 'utf-7', 'iso-8859-11', 'cp932', 'x-sjis-2', 'latin9x', 'euc-tw', 'utf-32', ''];
}

// The byte sequences, per encoding.
const singleByte = Object.keys(context['encoding-indexes']).filter(
  (name) => context['encoding-indexes'][name].length === 128,
);
singleByte.push('iso-8859-8-i');
const multiByte = ['gb18030', 'gbk', 'big5', 'euc-jp', 'iso-2022-jp', 'shift_jis', 'euc-kr'];
const cases = [];
const add = (encoding, bytes) => cases.push([encoding, Uint8Array.from(bytes)]);
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const allBytes = range(0, 255);

for (const encoding of [...singleByte, ...multiByte, 'utf-8', 'utf-16le', 'utf-16be', 'x-user-defined']) {
  for (const b of allBytes) add(encoding, [b]);
  add(encoding, allBytes);
}
for (const encoding of [...multiByte, 'utf-16le', 'utf-16be']) {
  for (const a of allBytes) for (const b of allBytes) add(encoding, [a, b]);
}
// The states iso-2022-jp enters by escapes: JIS X 0208 pairs, JIS X 0201 Roman and katakana.
for (const escape of [
  [0x1b, 0x24, 0x42],
  [0x1b, 0x24, 0x40],
  [0x1b, 0x28, 0x4a],
  [0x1b, 0x28, 0x49],
])
  for (const a of allBytes) for (const b of allBytes) add('iso-2022-jp', [...escape, a, b]);
// JIS X 0212 through euc-jp's 0x8F.
for (const a of range(0xa1, 0xfe)) for (const b of range(0xa1, 0xfe)) add('euc-jp', [0x8f, a, b]);
// gb18030's four-byte sequences: every one in the Basic Multilingual Plane, and the edges of the planes above.
for (const encoding of ['gb18030', 'gbk']) {
  for (const a of range(0x81, 0x84))
    for (const b of range(0x30, 0x39))
      for (const c of range(0x81, 0xfe)) for (const d of range(0x30, 0x39)) add(encoding, [a, b, c, d]);
  for (const a of range(0x85, 0xfe))
    for (const b of [0x30, 0x32, 0x39])
      for (const c of [0x81, 0x9a, 0xfe]) for (const d of [0x30, 0x35, 0x39]) add(encoding, [a, b, c, d]);
}
// Error recovery: a malformed sequence loses nothing that follows it, and a cut-short one ends in one U+FFFD.
const recovery = [
  ['windows-1255', [0x41, 0x42, 0x81, 0x43, 0x44]],
  ['windows-1258', [0x41, 0x42, 0xd2, 0x43, 0x44]],
  ['windows-1255', [0x41, 0xd9, 0x42, 0xfb, 0x43]],
  ['gb18030', [0x81, 0x30, 0x81]],
  ['gb18030', [0x81, 0x30, 0x41, 0x42]],
  ['gb18030', [0x81, 0x30, 0x81, 0x41]],
  ['gb18030', [0x81, 0x30, 0xff, 0x30]],
  ['gb18030', [0x84, 0x31, 0xa4, 0x39, 0x41]],
  ['gb18030', [0xe3, 0x32, 0x9a, 0x36, 0x41]],
  ['big5', [0x81, 0x41, 0x42]],
  ['big5', [0x88, 0x62, 0x88, 0x64, 0x41]],
  ['big5', [0xa1, 0xff, 0x41]],
  ['euc-jp', [0x8f, 0xa1, 0x41]],
  ['euc-jp', [0x8e, 0x41, 0x42]],
  ['euc-jp', [0xa1, 0x0a, 0x41]],
  ['shift_jis', [0x81, 0x0a, 0x41]],
  ['shift_jis', [0xf0, 0x40, 0x81]],
  ['euc-kr', [0x81, 0x0a, 0x41]],
  ['euc-kr', [0xc9, 0xa1, 0x41]],
  ['iso-2022-jp', [0x1b, 0x24, 0x42, 0x30, 0x1b, 0x28, 0x42, 0x41]],
  ['iso-2022-jp', [0x1b, 0x24, 0x42, 0x1b, 0x28, 0x42, 0x41]],
  ['iso-2022-jp', [0x1b, 0x24, 0x41, 0x42]],
  ['iso-2022-jp', [0x1b, 0x41, 0x42]],
  ['iso-2022-jp', [0x1b, 0x24]],
  ['iso-2022-jp', [0x1b, 0x28, 0x49, 0x60, 0x21, 0x0e, 0x41]],
  ['utf-16le', [0x00, 0xd8, 0x41, 0x00]],
  ['utf-16be', [0xdc, 0x00, 0x00, 0x41, 0xd8]],
  ['utf-8', [0xf0, 0x9f, 0x41, 0xe2, 0x82]],
];
for (const [encoding, bytes] of recovery) add(encoding, bytes);

// The program's answers, in one run of the probe.
const input = cases.map(([encoding, bytes]) => `${encoding} ${hex(bytes)}`).join('\n') + '\n';
const run = spawnSync(probe, [], { input, encoding: 'utf8', maxBuffer: 1 << 30 });
if (run.status !== 0) throw new Error(`${probe} failed: ${run.stderr}`);
const answers = run.stdout.split('\n');

const nodeDecoders = new Map();
const packageDecoders = new Map();
// Node's ICU lacks a few encodings (iso-8859-16); those are checked against the package alone.
const decoder = (map, Make, encoding) => {
  if (!map.has(encoding)) {
    try {
      map.set(encoding, new Make(encoding, { ignoreBOM: true }));
    } catch {
      map.set(encoding, { decode: () => null });
    }
  }
  return map.get(encoding);
};
// Where neither Node nor the package follows the standard as it now reads; each rule names the change.
const FFFD = 'efbfbd';
const gb18030Node = new TextDecoder('gb18030');
const laterStandard = [
  // The standard's gbk decoder is the gb18030 decoder; ICU's gbk has no four-byte sequences and the package
  // re-reads the bytes of a four-byte sequence that maps to nothing, which the standard no longer does.
  { encoding: 'gbk', holds: (bytes, ours) => ours === utf8Hex(gb18030Node.decode(bytes)) },
  // "EUC-JP: only unwind ASCII bytes" (whatwg/encoding#103, 2017): the package still reads a non-ASCII trail byte
  // outside 0xA1 to 0xFE again, so it writes more U+FFFD where the standard writes one.
  {
    encoding: 'euc-jp',
    holds: (bytes, ours, pkg) =>
      pkg.length > ours.length && ours.replace(/(efbfbd)+/g, '!') === pkg.replace(/(efbfbd)+/g, '!'),
  },
  // An ASCII byte after a lead is read again when the pair maps to nothing (the package drops it).
  {
    encoding: 'euc-kr',
    holds: (bytes, ours, pkg) => bytes.length === 2 && bytes[1] < 0x80 && ours === pkg + hex([bytes[1]]),
  },
  // A malformed escape returns to the state the last good escape chose (the output state): after ESC $ B the
  // byte after a bad ESC starts a JIS X 0208 pair, after ESC ( I it is katakana. The package returns to ASCII,
  // ICU to ASCII at CR and LF and writes no U+FFFD for a pair cut short.
  {
    encoding: 'iso-2022-jp',
    holds: (bytes, ours) =>
      bytes.length === 5 &&
      bytes[3] === 0x1b &&
      ours ===
        FFFD +
          (bytes[2] === 0x49 && bytes[4] >= 0x21 && bytes[4] <= 0x5f
            ? utf8Hex(String.fromCodePoint(0xff61 - 0x21 + bytes[4]))
            : FFFD),
  },
];
const stats = new Map();
cases.forEach(([encoding, bytes], i) => {
  const s = stats.get(encoding) ?? { cases: 0, nodeDiffers: 0, laterStandard: 0, example: '' };
  stats.set(encoding, s);
  s.cases += 1;
  const ours = answers[i];
  const nodeText = decoder(nodeDecoders, TextDecoder, encoding).decode(bytes);
  const node = nodeText === null ? 'none' : utf8Hex(nodeText);
  if (ours === node) return;
  // The package checks its argument's type against its own context's Uint8Array.
  const pkg = utf8Hex(decoder(packageDecoders, PackageDecoder, encoding).decode(new PackageBytes(bytes)));
  if (ours === pkg) {
    s.nodeDiffers += 1;
    if (!s.example) s.example = `${hex(bytes)}: program and package ${ours}, Node ${node}`;
    return;
  }
  const later = laterStandard.find((rule) => rule.encoding === encoding && rule.holds(bytes, ours, pkg));
  if (later) {
    s.laterStandard += 1;
    return;
  }
  fail(`${encoding} ${hex(bytes)}: program ${ours}, Node ${node}, package ${pkg}`);
});

for (const [encoding, s] of stats) {
  let note = s.nodeDiffers ? `; ${s.nodeDiffers} differ from Node and agree with the package, e.g. ${s.example}` : '';
  if (s.laterStandard) note += `; ${s.laterStandard} follow a later standard than both`;
  console.log(`${encoding}: ${s.cases} cases${note}`);
}
console.log(
  `${cases.length} byte cases, ${labelQuery.length} labels, ${failures.length} failures, ${((Date.now() - started) / 1000).toFixed(1)} s`,
);
process.exit(failures.length ? 1 : 0);
