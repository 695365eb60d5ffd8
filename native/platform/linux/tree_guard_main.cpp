// The process tree guard's program (see tree_guard.h), which is also the exec helper (see child_start.h).
#include "native/platform/linux/child_start.h"
#include "native/platform/linux/tree_guard.h"

int main(int argc, char** argv) {
  using namespace orv::platform::linux_os;
  if (is_exec_helper_call(argc, argv)) return run_exec_helper(argc, argv);
  return run_tree_guard(argc, argv);
}
