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
