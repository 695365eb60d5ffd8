#!/usr/bin/env node
// Writes the Encoding Standard's index tables as C++ arrays for the legacy text decoders.
// Usage: generate-encoding-indexes.mjs <encoding-indexes.js> <output.cpp>
// The input is the index file that the text-encoding package ships (Debian: libjs-text-encoding); a missing
// entry becomes 0, which no index maps to.
import { readFileSync, writeFileSync } from 'node:fs';
import vm from 'node:vm';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: generate-encoding-indexes.mjs <encoding-indexes.js> <output.cpp>');
  process.exit(2);
}

// The file assigns the tables to a property of its global object; run it in a sandbox of its own.
const sandbox = {};
vm.runInNewContext(readFileSync(input, 'utf8'), sandbox, { filename: input });
const indexes = sandbox['encoding-indexes'];
if (!indexes) throw new Error(`${input} defines no "encoding-indexes"`);

// The standard adopted GB18030-2022 in 2024: 18 pointers of index gb18030 (used by gb18030 and gbk alike) moved
// from the Private Use Area to the characters encoded since. The package's file predates that; each change is
// applied only over the value it replaces, so a newer file passes through untouched.
const gb18030Changes = [
  [7182, 0xe78d, 0xfe10],
  [7183, 0xe78e, 0xfe12],
  [7184, 0xe78f, 0xfe11],
  [7185, 0xe790, 0xfe13],
  [7186, 0xe791, 0xfe14],
  [7187, 0xe792, 0xfe15],
  [7188, 0xe793, 0xfe16],
  [7201, 0xe794, 0xfe17],
  [7202, 0xe795, 0xfe18],
  [7208, 0xe796, 0xfe19],
  [23775, 0xe81e, 0x9fb4],
  [23783, 0xe826, 0x9fb5],
  [23788, 0xe82b, 0x9fb6],
  [23789, 0xe82c, 0x9fb7],
  [23795, 0xe832, 0x9fb8],
  [23812, 0xe843, 0x9fb9],
  [23829, 0xe854, 0x9fba],
  [23845, 0xe864, 0x9fbb],
];
for (const [pointer, before, after] of gb18030Changes) {
  const gb18030 = indexes.gb18030;
  if (gb18030[pointer] === before) gb18030[pointer] = after;
  else if (gb18030[pointer] !== after) throw new Error(`index gb18030 pointer ${pointer} holds ${gb18030[pointer]}`);
}

const singleByte = Object.keys(indexes).filter((name) => indexes[name].length === 128);
const multiByte = [
  ['big5', 'uint32_t'],
  ['euc-kr', 'uint16_t'],
  ['gb18030', 'uint16_t'],
  ['jis0208', 'uint16_t'],
  ['jis0212', 'uint16_t'],
];

const ident = (name) => `k_${name.replace(/[^a-z0-9]/g, '_')}`;
const numbers = (list) => {
  const lines = [];
  for (let i = 0; i < list.length; i += 16)
    lines.push(
      '    ' +
        list
          .slice(i, i + 16)
          .map((v) => v ?? 0)
          .join(', ') +
        ',',
    );
  return lines.join('\n');
};

let out = `// Generated from ${input.split('/').pop()} by generate-encoding-indexes.mjs; do not edit.
#include "native/services/encoding_indexes.h"

#include <array>
#include <cstdint>

namespace orv::services::encoding_indexes {
namespace {

`;
for (const name of singleByte) {
  out += `constexpr std::array<char16_t, 128> ${ident(name)} = {\n${numbers(indexes[name])}\n};\n`;
}
for (const [name, type] of multiByte) {
  const list = indexes[name];
  const elem = type === 'uint32_t' ? 'char32_t' : 'char16_t';
  out += `constexpr std::array<${elem}, ${list.length}> ${ident(name)} = {\n${numbers(list)}\n};\n`;
}
const ranges = indexes['gb18030-ranges'];
out += `constexpr std::array<Gb18030Range, ${ranges.length}> k_gb18030_ranges = {{\n`;
out += ranges.map(([pointer, codePoint]) => `    {${pointer}, ${codePoint}},`).join('\n');
out += `\n}};\n\n}  // namespace\n\n`;

out += `std::span<const char16_t> single_byte(std::string_view encoding) {\n`;
for (const name of singleByte) out += `  if (encoding == "${name}") return ${ident(name)};\n`;
out += `  return {};\n}\n\n`;
out += `std::span<const char32_t> big5() { return k_big5; }
std::span<const char16_t> euc_kr() { return k_euc_kr; }
std::span<const char16_t> gb18030() { return k_gb18030; }
std::span<const Gb18030Range> gb18030_ranges() { return k_gb18030_ranges; }
std::span<const char16_t> jis0208() { return k_jis0208; }
std::span<const char16_t> jis0212() { return k_jis0212; }

}  // namespace orv::services::encoding_indexes
`;
writeFileSync(output, out);
