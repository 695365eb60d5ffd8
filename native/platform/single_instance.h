// One running copy of the program per user: a later launch hands its arguments to the copy that runs and
// ends. The channel between them is private to the user: another user can neither reach it nor answer it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/base/result.h"

namespace orv::platform {

// What a launch hands over: its command line (the program first) and its working folder.
struct LaunchRequest {
  std::vector<std::string> argv;
  std::string cwd;
};

// Held by the running copy for as long as it runs.
class InstanceChannel {
 public:
  virtual ~InstanceChannel() = default;
  // The requests of later launches go to `handler`, one at a time in arrival order, on a thread of the
  // channel; those that arrived before a handler was set are handed over as soon as it is.
  virtual void set_handler(std::function<void(LaunchRequest)> handler) = 0;
};

struct InstanceClaim {
  enum class Outcome {
    Primary,     // this process is the running copy; `channel` is set
    HandedOver,  // another copy runs and has the request: this process ends
    Unreachable  // another copy holds the claim but did not take the request (`error` says why)
  };
  Outcome outcome = Outcome::Primary;
  std::unique_ptr<InstanceChannel> channel;
  std::string error;
};

// Claims the program `app_id` for this user, or hands `launch` to the copy that has the claim. The channel
// lives in a folder only the user may enter: in the user's runtime folder, else in `temp_dir` under a name
// of the user's own. Fails when no such folder can be had.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const std::filesystem::path& temp_dir,
                                            const LaunchRequest& launch);

}  // namespace orv::platform
