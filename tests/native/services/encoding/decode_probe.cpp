// Decodes what it is given, for the conformance script: each input line is "<label> <hex bytes>", each output
// line the decoded text's UTF-8 in hex ("-" for an unknown label),
// with no byte-order mark sniffed. "labels" alone prints each known label and its encoding instead.
#include <iostream>
#include <string>

#include "native/services/text_decoding.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv::services;
  std::ios::sync_with_stdio(false);
  if (argc > 1 && std::string(argv[1]) == "labels") {
    for (std::string label; std::getline(std::cin, label);)
      std::cout << label << '\t' << encoding_for_label(label).value_or("") << '\n';
    return 0;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line, bytes, out;
  while (std::getline(std::cin, line)) {
    std::size_t space = line.find(' ');
    std::string label = line.substr(0, space);
    bytes.clear();
    for (std::size_t i = space + 1; i + 1 < line.size(); i += 2)
      bytes += static_cast<char>(hex_value(line[i]) << 4 | hex_value(line[i + 1]));
    auto encoding = encoding_for_label(label);
    if (!encoding) {
      std::cout << "-\n";  // not a label
      continue;
    }
    std::string text = decode_as(*encoding, bytes);
    out.clear();
    for (unsigned char c : text) {
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    std::cout << out << '\n';
  }
  return 0;
}
