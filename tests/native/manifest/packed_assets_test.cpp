/*
 * Tests the web files packed into the program as Brotli streams, from decompression up to serving
 * a request. A small hand-made table covers exact lookup, the fallbacks to HTML pages and a
 * corrupt entry. Decompression is tested alone for damaged streams and wrong sizes, and content
 * types are checked by path. The last test compares the generated table byte for byte with the web
 * build's folder, so it fails when either changes without the other.
 */
#include "manifest/packed_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orv::manifest {
namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  // The encoder reads size as the room available and overwrites it with the number of bytes
  // written.
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  // Cuts off the unused room. Left in place, it would count as trailing bytes, which
  // brotli_decompress refuses.
  out.resize(size);
  return out;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A small table standing in for the generated one; keys sorted as the generator sorts them.
class SmallTable : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> backend = compress(R"({"port": 60923})");
  std::vector<std::uint8_t> script = compress("export const x = 1;");
  std::vector<std::uint8_t> index = compress("<main page>");
  std::vector<std::uint8_t> splash = compress("<splash page>");
  std::vector<std::uint8_t> settings = compress("<settings index>");
  std::vector<std::uint8_t> corrupt = {0x1b, 0x03, 0x00, 0xff, 0xff, 0x42};
  // The number in each entry is the length of the decoded text, for example 19 for "export const x
  // = 1;". Changing a text above means changing its number, or the entry no longer decodes.
  // Members are initialised in the order they are declared, so the streams must stay above this
  // table and the table above assets.
  std::vector<PackedEntry> entries{
      {"/assets/index-abc.js", script, 19}, {"/assets/worker.js", corrupt, 4}, {"/backend_port.json", backend, 15},
      {"/docs/index.html", settings, 16},   {"/index.html", index, 11},        {"/splashscreen.html", splash, 13},
  };
  PackedAssets assets{entries, {}};
};

TEST_F(SmallTable, ServesWithTheFallbacks) {
  // The query or fragment is cut off first, at whichever of "?" and "#" comes earlier. An exact
  // key wins; otherwise "/splashscreen" is found with ".html" added, "/docs" through its
  // "index.html", and whatever is still unknown, such as "/trade", gets the main page.
  struct Case {
    const char* request;
    const char* key;
    const char* type_prefix;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/trade", "/index.html", "text/html"},
      {"/trade/", "/index.html", "text/html"},
      {"/settings/profile/", "/index.html", "text/html"},
      {"/splashscreen.html", "/splashscreen.html", "text/html"},
      {"/splashscreen", "/splashscreen.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/backend_port.json?cb=1", "/backend_port.json", "application/json"},
      {"/backend_port.json?cb=1#frag", "/backend_port.json", "application/json"},
      {"/backend_port.json#x?y", "/backend_port.json", "application/json"},
      {"/BACKEND_PORT.json", "/index.html", "text/html"},  // exact match, letter case included
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/worker.js", "/index.html", "text/html"},  // corrupt stream takes the fallbacks
  };
  for (const auto& c : cases) {
    auto served = platform::serve_asset(assets, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.key) << c.request;
    // Only the start is compared, since text types also carry a charset.
    EXPECT_TRUE(served->content_type.starts_with(c.type_prefix)) << c.request << " " << served->content_type;
  }
  EXPECT_EQ(text(platform::serve_asset(assets, "/backend_port.json?cb=9")->bytes), R"({"port": 60923})");
}

TEST_F(SmallTable, GetIsExactAndSilentOnFailure) {
  EXPECT_EQ(text(*assets.get("/index.html")), "<main page>");
  // Unlike serve_asset, get has no fallbacks. Wrong letter case, a corrupt stream and an empty
  // path all give the same empty answer.
  EXPECT_FALSE(assets.get("/Index.html"));
  EXPECT_FALSE(assets.get("/assets/worker.js"));
  EXPECT_FALSE(assets.get(""));
  // Listing does not decode, so the corrupt entry is counted as well.
  EXPECT_EQ(assets.iterate().size(), entries.size());
  EXPECT_TRUE(assets.policy_hashes("/index.html").empty());
}

TEST(BrotliDecompress, RejectsTruncatedAndTrailingBytes) {
  auto good = compress(std::string(100000, 'x') + "tail");
  // The size is the 100000 repeated letters plus the 4 of "tail".
  EXPECT_EQ(brotli_decompress(good, 100004)->size(), 100004u);
  auto truncated = good;
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated, 100004));
  auto trailing = good;
  // The stream before this byte is complete and would decode to the right size, yet a single extra
  // byte makes the whole input invalid.
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing, 100004));
}

TEST(BrotliDecompress, GivesNothingForAnotherDecodedSize) {
  const std::string content = "export const answer = 42;\n" + std::string(5000, 'y');
  const auto stream = compress(content);
  // The content has 5026 bytes, so 5025 and 5027 must both fail. A recorded 0 means an empty file
  // and not an unknown size.
  struct Case {
    std::size_t recorded;
    bool decodes;
  } cases[] = {{content.size(), true}, {content.size() - 1, false}, {content.size() + 1, false}, {0, false}};
  for (const auto& c : cases) {
    auto decoded = brotli_decompress(stream, c.recorded);
    EXPECT_EQ(decoded.has_value(), c.decodes) << c.recorded;
    if (decoded) {
      EXPECT_EQ(text(*decoded), content);
    }
  }
  // An empty file decodes to a present but empty result, which callers must keep apart from a
  // failed decode.
  auto empty = brotli_decompress(compress(""), 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(brotli_decompress(compress(""), 1));
}

TEST(ContentTypes, ByKind) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/assets/indicatorCompute.worker-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/assets/ibm-plex-sans-latin-400-normal-x.woff2", "font/woff2"},
      {"/assets/ibm-plex-sans-latin-400-normal-x.woff", "font/woff"},
      {"/assets/FiraCode-VariableFont_wght-x.ttf", "font/ttf"},
      {"/images/orvantelix_o.png", "image/png"},
      {"/images/orvantelix_o_light.svg", "image/svg+xml"},
      {"/backend_port.json", "application/json"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/weird", "application/octet-stream"},
      {"/.js", "application/octet-stream"},
  };
  // A path without an extension gets the general binary type, and "/.js" counts as such because
  // nothing stands before its dot.
  for (const auto& c : cases) EXPECT_EQ(platform::content_type_for(c.path), c.type) << c.path;
}

// Reads in binary mode so that the bytes stay as they are. A file that cannot be opened reads as
// empty.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GeneratedTable, EveryEntryIsTheWebBuildsFile) {
  namespace fs = std::filesystem;
  const fs::path dist = ORV_WEB_DIST;
  std::size_t files = 0;
  // Without a build folder the count stays 0 and the table must be empty, so the loop and the page
  // checks below have nothing to do.
  if (fs::is_directory(dist))
    for (const auto& e : fs::recursive_directory_iterator(dist)) files += e.is_regular_file();
  const auto& table = packed_assets();
  ASSERT_EQ(table.iterate().size(), files) << "the packed table is out of date with " << dist;
  std::string previous;
  for (const auto& entry : table.iterate()) {
    // Strictly ascending order also rules out duplicates. With the equal count and the comparison
    // of contents, each file has exactly one entry.
    EXPECT_LT(previous, entry.path);  // sorted, so lookup by binary search is exact
    previous = entry.path;
    auto bytes = table.get(entry.path);
    ASSERT_TRUE(bytes) << entry.path;
    // The leading slash is removed because joining a path with an absolute one would discard dist.
    EXPECT_EQ(text(*bytes), read_file(dist / std::string(entry.path.substr(1)))) << entry.path;
  }
  if (files > 0) {
    EXPECT_TRUE(table.get("/index.html"));
    EXPECT_TRUE(table.get("/splashscreen.html"));
    EXPECT_EQ(text(*table.get("/backend_port.json")), R"({"port": 60923})");
  }
  EXPECT_EQ(window_icon_rgba().size(), 4096u);
}

}  // namespace
}  // namespace orv::manifest
