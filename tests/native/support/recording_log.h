// A log that keeps every line it is given, for tests that check what was logged; safe across threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/log.h"

namespace orv::testing {

class RecordingLog : public base::LineLog {
 public:
  void line(std::string_view text) override {
    std::lock_guard lock(mu_);
    lines_.emplace_back(text);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool has(std::string_view text) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  bool has_prefix(std::string_view prefix) const {
    for (const auto& l : lines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::size_t count_prefix(std::string_view prefix) const {
    std::size_t n = 0;
    for (const auto& l : lines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace orv::testing
