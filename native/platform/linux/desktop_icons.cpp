/*
 * Carries the application's icons inside the program and hands them out as a table of sizes and
 * PNG bytes. The assembler places each file between a start and an end symbol, and the table turns
 * each pair into a view, so nothing is read or copied at run time.
 */
#include "native/platform/linux/desktop_icons.h"

#include <array>

// The PNG files are taken into the read-only data of the program when it is built.
#define ORV_EMBED_ICON(size)                           \
  asm(".pushsection .rodata\n"                         \
      ".balign 16\n"                                   \
      ".global orv_desktop_icon_" #size                \
      "\n"                                             \
      "orv_desktop_icon_" #size                        \
      ":\n"                                            \
      ".incbin \"" ORV_DESKTOP_ICON_DIR "/icon-" #size \
      ".png\"\n"                                       \
      ".global orv_desktop_icon_" #size                \
      "_end\n"                                         \
      "orv_desktop_icon_" #size                        \
      "_end:\n"                                        \
      ".popsection\n");                                \
  extern "C" const char orv_desktop_icon_##size[];     \
  extern "C" const char orv_desktop_icon_##size##_end[];

// Each size needs its icon-<size>.png in ORV_DESKTOP_ICON_DIR at build time, and an entry in the
// table below to be handed out.
ORV_EMBED_ICON(16)
ORV_EMBED_ICON(24)
ORV_EMBED_ICON(32)
ORV_EMBED_ICON(48)
ORV_EMBED_ICON(64)
ORV_EMBED_ICON(128)
ORV_EMBED_ICON(256)

namespace orv::platform::linux_os {
namespace {

// The length is the distance between the two symbols; PNG data contains zero bytes, so it cannot
// be found by a terminator.
#define ORV_ICON(size) \
  DesktopIcon { size, std::string_view(orv_desktop_icon_##size, orv_desktop_icon_##size##_end) }

}  // namespace

std::span<const DesktopIcon> desktop_icons() {
  // Static, because the returned span only points at this array.
  static const std::array<DesktopIcon, 7> icons{ORV_ICON(16), ORV_ICON(24),  ORV_ICON(32), ORV_ICON(48),
                                                ORV_ICON(64), ORV_ICON(128), ORV_ICON(256)};
  return icons;
}

}  // namespace orv::platform::linux_os
