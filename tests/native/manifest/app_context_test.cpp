/*
 * Builds the application context from the compiled constants and pins the identity, window list
 * and window flags that come out. A second group of tests swaps one constant at a time in a
 * ContextConstants and expects the whole build to fail with a message instead of a partly filled
 * context. Version parsing is also tested directly, since a malformed version is one of those
 * failures.
 */
#include <gtest/gtest.h>

#include "manifest/app_config.h"

namespace orv::manifest {
namespace {

TEST(AppContext, BuildsFromTheCompiledConstants) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->config.product_name, "Orvantelix");
  EXPECT_EQ(ctx->config.identifier, "com.tavrendo.vaskel-dor");
  EXPECT_EQ(ctx->package.version, (SemVer{1, 1, 0, "", ""}));
  EXPECT_EQ(ctx->package.short_name, "orvantelix");
  EXPECT_EQ(ctx->config.deep_link_schemes, std::vector<std::string>{"orvantelix"});
  EXPECT_EQ(ctx->config.bundle_icons.front(), "icons/32x32.png");
  EXPECT_EQ(ctx->window_icon.size(), 4096u);
  ASSERT_NE(ctx->assets, nullptr);
}

TEST(AppContext, WindowsAreMainThenSplashWithTheirFlags) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx);
  const auto& w = ctx->config.windows;
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].label, "main");
  EXPECT_EQ(w[0].url, "index.html");
  EXPECT_EQ(w[0].width, 800);
  EXPECT_EQ(w[0].height, 600);
  EXPECT_FALSE(w[0].visible);
  EXPECT_FALSE(w[0].decorations);
  EXPECT_TRUE(w[0].resizable && w[0].maximizable && w[0].minimizable && w[0].closable);

  EXPECT_EQ(w[1].label, "splash");
  EXPECT_EQ(w[1].url, "/splashscreen.html");
  EXPECT_EQ(w[1].width, 420);
  EXPECT_EQ(w[1].height, 300);
  EXPECT_TRUE(w[1].visible && w[1].center && w[1].always_on_top);
  EXPECT_FALSE(w[1].resizable || w[1].maximizable || w[1].minimizable || w[1].closable || w[1].decorations);
  // The lookup answers with a pointer into the config's own window list and compares labels with
  // letter case, so "Splash" finds nothing.
  EXPECT_EQ(ctx->config.window("splash"), &w[1]);
  EXPECT_EQ(ctx->config.window("Splash"), nullptr);
}

TEST(AppContext, AValueThatFailsItsParseNamesTheContext) {
  struct Case {
    ContextConstants constants;
    std::string fragment;
  };
  // Each of the three keeps the default constants and breaks one field, so the error can be traced
  // to that field.
  ContextConstants bad_version, bad_dev_url, bad_plugins;
  bad_version.version = "1.1";
  bad_dev_url.dev_url = "localhost:1420";
  bad_plugins.plugins_json = "[]";
  for (const auto& c : {Case{bad_version, "\"1.1\""}, Case{bad_dev_url, "development address"},
                        Case{bad_plugins, "plugin configuration"}}) {
    auto ctx = build_app_context(c.constants);
    ASSERT_FALSE(ctx);
    EXPECT_NE(ctx.error().find("application context"), std::string::npos) << ctx.error();
    EXPECT_NE(ctx.error().find(c.fragment), std::string::npos) << ctx.error();
  }
}

TEST(SemVer, ParsesStrictly) {
  auto full = parse_semver("2.10.3-rc.1+build.7");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (SemVer{2, 10, 3, "rc.1", "build.7"}));
  // A leading zero is refused in the core ("01.1.0") and in a numeric pre-release part
  // ("1.1.0-01"), and so is a hyphen with nothing after it.
  for (const char* bad : {"1.1", "1.1.0.0", "01.1.0", "1.1.0-", "1.1.0-01", "a.b.c", "1..0", " 1.1.0", ""})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

}  // namespace
}  // namespace orv::manifest
