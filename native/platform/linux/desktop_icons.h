// The program's icons in the sizes the desktop's icon theme takes, built into the program.
#pragma once

#include <span>
#include <string_view>

namespace orv::platform::linux_os {

struct DesktopIcon {
  int size;              // width and height in pixels
  std::string_view png;  // the PNG file's bytes
};

std::span<const DesktopIcon> desktop_icons();

}  // namespace orv::platform::linux_os
