// The built-in process tree guard's own executable: static and free of the program's libraries, so that it
// starts in about the time of a fork and exec. Its bytes are built into the program, which runs it from memory.
#include "native/platform/linux/tree_guard.h"

int main(int argc, char** argv) { return orv::platform::linux_os::run_tree_guard(argc, argv); }
