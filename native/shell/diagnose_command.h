// The program command `diagnose_backend_http` {port, path, method, body?}: repeats a request to the local
// engine from the native side and answers what came back. It runs on the worker pool and answers later.
#pragma once

#include "native/platform/bridge.h"
#include "native/platform/http_diagnose.h"
#include "native/platform/text_decoding.h"
#include "native/platform/worker_pool.h"

namespace orv::shell {

// The pool and the decoder must outlive the registry's use of the command.
void register_diagnose_backend_http(platform::CommandRegistry& registry, platform::WorkerPool& pool,
                                    const platform::LegacyDecoder* legacy, platform::DiagnoseLimits limits = {});

}  // namespace orv::shell
