#include "native/shell/run.h"

int main(int argc, char** argv) { orv::shell::run(orv::shell::program_run_options(argc, argv)); }
