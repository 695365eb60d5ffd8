// The process tree guard's program (see tree_guard.h).
#include "native/platform/linux/tree_guard.h"

int main(int argc, char** argv) { return orv::platform::linux_os::run_tree_guard(argc, argv); }
