#include <cstdio>

#include "manifest/app_config.h"

int main() {
  auto ctx = orv::manifest::build_app_context();
  if (!ctx) {
    std::fprintf(stderr, "%s\n", ctx.error().c_str());
    return 101;
  }
  return 0;
}
