// Processor time of the benchmark process itself, for figures that should not swing with the machine's load.
#pragma once

#include <sys/resource.h>

namespace orv::bench {

// User and system time of this process (every thread), in milliseconds.
inline double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace orv::bench
