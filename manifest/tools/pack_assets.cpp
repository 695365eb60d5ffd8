// Build step: compresses every file of the web build with Brotli and writes the asset table that is linked
// into the executable. The compressed bytes go into one blob pulled in by the assembler (.incbin), so no large
// array literal reaches the C++ compiler. Outputs are rewritten only when the inputs changed.
//
// usage: pack_assets <web-dist-dir> <window-icon.rgba> <output-dir>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Changes whenever the generated table's form or its compression does, so that an older table is regenerated.
constexpr std::string_view kTableFormat = "entries: path, stream, decoded size; quality 4 above 64 KiB";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_if_changed(const fs::path& p, const std::string& content) {
  if (fs::exists(p) && read_file(p) == content) return;
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

std::string sha256(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), len);
}

std::string hex(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int(c);
  return out.str();
}

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

std::string brotli(const std::string& data) {
  // Every request decodes its file anew: above 64 KiB quality 4, which decodes about a tenth faster than quality 9
  // and a fifth faster than the densest setting (and packs far faster), for about a tenth more bytes.
  const int quality = data.size() > (64u << 10) ? 4 : BROTLI_MAX_QUALITY;
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// Hashes of inline scripts in the HTML pages, in the quoted form a content security policy takes.
void collect_inline_script_hashes(const std::string& html, std::set<std::string>& hashes) {
  static const std::regex script(R"(<script\b([^>]*)>([\s\S]*?)</script>)", std::regex::icase);
  for (std::sregex_iterator it(html.begin(), html.end(), script), end; it != end; ++it) {
    const std::string attrs = (*it)[1];
    const std::string body = (*it)[2];
    if (std::regex_search(attrs, std::regex(R"(\bsrc\s*=)", std::regex::icase)) || body.empty()) continue;
    hashes.insert("'sha256-" + base64(sha256(body)) + "'");
  }
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\')
      out += '\\', out += char(c);
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else
      out += char(c);
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 4) {
    std::cerr << "usage: pack_assets <web-dist-dir> <window-icon.rgba> <output-dir>\n";
    return 2;
  }
  const fs::path dist = argv[1], icon = argv[2], out_dir = argv[3];
  fs::create_directories(out_dir);

  std::vector<std::pair<std::string, fs::path>> files;  // key, file
  if (fs::is_directory(dist)) {
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
      if (!e.is_regular_file()) continue;
      files.emplace_back("/" + fs::relative(e.path(), dist).generic_string(), e.path());
    }
  } else {
    std::cerr << "pack_assets: no web build at " << dist << "; packing an empty table\n";
  }
  std::sort(files.begin(), files.end());

  // What the files were when the outputs were last written (name, size, modification time): when nothing
  // moved, the outputs stand and no file needs to be read.
  std::ostringstream listing;
  auto list = [&listing](const std::string& name, const fs::path& file) {
    listing << name << '\t' << fs::file_size(file) << '\t' << fs::last_write_time(file).time_since_epoch().count()
            << '\n';
  };
  listing << kTableFormat << '\n';
  list(icon.string(), icon);
  for (const auto& [key, file] : files) list(key, file);
  const fs::path listing_file = out_dir / "packed_inputs.list";
  const fs::path table_cpp = out_dir / "packed_assets_table.cpp";
  if (fs::exists(table_cpp) && fs::exists(listing_file) && read_file(listing_file) == listing.str()) return 0;

  const std::string icon_bytes = read_file(icon);
  if (icon_bytes.size() != 32 * 32 * 4) throw std::runtime_error("window icon must be 4096 bytes of RGBA");

  // Fingerprint of every input: unchanged inputs leave the outputs (and so the link) untouched.
  std::string fingerprint_input = std::string(kTableFormat) + '\0' + icon_bytes;
  std::vector<std::string> contents;
  for (const auto& [key, file] : files) {
    contents.push_back(read_file(file));
    fingerprint_input += key + '\0' + sha256(contents.back());
  }
  const std::string fingerprint = hex(sha256(fingerprint_input));
  const std::string marker = "// inputs: " + fingerprint + "\n";
  if (fs::exists(table_cpp) && read_file(table_cpp).starts_with(marker)) {
    write_if_changed(listing_file, listing.str());
    return 0;
  }

  std::string blob;
  std::set<std::string> hashes;
  std::ostringstream entries;
  std::size_t raw_total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& key = files[i].first;
    if (key.ends_with(".html")) collect_inline_script_hashes(contents[i], hashes);
    const std::string packed = brotli(contents[i]);
    entries << "    {" << cpp_string(key) << ", {orv_packed_blob + " << blob.size() << ", " << packed.size() << "}, "
            << contents[i].size() << "},\n";
    blob += packed;
    raw_total += contents[i].size();
  }

  write_if_changed(out_dir / "packed_assets.bin", blob);
  write_if_changed(out_dir / "window_icon.rgba", icon_bytes);
  std::ostringstream s;
  s << "# inputs: " << fingerprint << "\n"
    << "    .section .rodata\n    .balign 16\n    .global orv_packed_blob\norv_packed_blob:\n"
    << "    .incbin \"" << (out_dir / "packed_assets.bin").string() << "\"\n    .byte 0\n"
    << "    .balign 16\n    .global orv_window_icon\norv_window_icon:\n"
    << "    .incbin \"" << (out_dir / "window_icon.rgba").string() << "\"\n"
    << "    .section .note.GNU-stack,\"\",@progbits\n";
  write_if_changed(out_dir / "packed_assets_data.S", s.str());

  std::ostringstream t;
  t << marker << "// Generated by pack_assets: " << files.size() << " files, " << raw_total << " bytes packed into "
    << blob.size() << ".\n"
    << "#include \"manifest/packed_assets.h\"\n\n"
    << "extern \"C\" const std::uint8_t orv_packed_blob[];\nextern \"C\" const std::uint8_t orv_window_icon[];\n\n"
    << "namespace orv::manifest {\nnamespace {\n\nconst PackedEntry kEntries[] = {\n"
    << (files.empty() ? "    {\"\", {}, 0},\n" : entries.str()) << "};\n\n"
    << "const std::string_view kGlobalHashes[] = {\n";
  for (const auto& h : hashes) t << "    " << cpp_string(h) << ",\n";
  if (hashes.empty()) t << "    \"\",\n";
  t << "};\n\n}  // namespace\n\n"
    << "const PackedAssets& packed_assets() {\n"
    << "  static const PackedAssets assets(std::span(kEntries, " << files.size() << "), std::span(kGlobalHashes, "
    << hashes.size() << "));\n  return assets;\n}\n\n"
    << "std::span<const std::uint8_t> window_icon_rgba() { return {orv_window_icon, 4096}; }\n\n"
    << "}  // namespace orv::manifest\n";
  write_if_changed(table_cpp, t.str());
  write_if_changed(listing_file, listing.str());
  std::cout << "packed " << files.size() << " web files (" << raw_total << " -> " << blob.size() << " bytes)\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "pack_assets: " << e.what() << "\n";
  return 1;
}
