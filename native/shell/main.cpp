#include "native/platform/linux/built_in_tree_guard.h"
#include "native/platform/linux/tree_guard.h"
#include "native/shell/run.h"

int main(int argc, char** argv) {
  namespace linux_os = orv::platform::linux_os;
  // Started as the process tree guard of one of its children (where the built-in guard cannot run from
  // memory): nothing else of the program is set up.
  if (linux_os::is_tree_guard_run(argc, argv)) return linux_os::run_tree_guard(argc, argv);
  linux_os::offer_own_tree_guard();
  orv::shell::run(orv::shell::program_run_options(argc, argv));
}
