/*
 * Searches the text of the two bridge scripts, without running them, for the handler name shared
 * with the native side and for the names the page script must contain.
 */
#include "native/platform/linux/webkit_bridge_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "native/platform/bridge_protocol.h"

namespace orv::platform::linux_os {
namespace {

TEST(BridgeScripts, UseTheHandlerNameAndDefineTheMarker) {
  EXPECT_NE(bridge_relay_script().find(std::string("messageHandlers.") + std::string(kBridgeHandler)),
            std::string::npos);
  EXPECT_NE(bridge_page_script().find("__ORVANTELIX_SHELL__"), std::string::npos);
  EXPECT_NE(bridge_page_script().find("runCallback"), std::string::npos);
}

}  // namespace
}  // namespace orv::platform::linux_os
