// The program command `diagnose_backend_http` {port, path, method, body?}: repeats a request to the local
// engine from the native side and answers what came back. It runs on the worker pool and answers later.
#pragma once

#include "native/base/command_bus.h"
#include "native/base/worker_pool.h"
#include "native/services/http_diagnose.h"
#include "native/services/text_decoding.h"

namespace orv::shell {

// The pool must outlive the registry's use of the command.
void register_diagnose_backend_http(base::CommandRegistry& registry, base::WorkerPool& pool,
                                    services::DiagnoseLimits limits = {});

}  // namespace orv::shell
