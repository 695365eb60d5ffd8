/*
 * Registers a command that posts its work to the pool, so the calling thread does not wait for the
 * HTTP exchange. The request, the limits and the reply move into the task, which answers with the
 * result as JSON or with the error text.
 */
#include "native/shell/diagnose_command.h"

#include <optional>
#include <string>

#include "native/base/commands.h"

namespace orv::shell {

void register_diagnose_backend_http(base::CommandRegistry& registry, base::WorkerPool& pool,
                                    services::DiagnoseLimits limits) {
  base::add_reply_command<std::uint16_t, std::string, std::string, std::optional<std::string>>(
      registry, "diagnose_backend_http", {"port", "path", "method", "body"},
      [&pool, limits](std::uint16_t port, std::string path, std::string method, std::optional<std::string> body,
                      const base::CallerIdentity&, base::CommandReply reply) {
        services::DiagnoseRequest request{port, std::move(path), std::move(method), std::move(body)};
        pool.post([request = std::move(request), limits, reply = std::move(reply)](std::stop_token stop) {
          // A task that gets its turn after the stop was requested still answers, but sends
          // nothing. The same token goes to diagnose_http for a stop that comes later.
          if (stop.stop_requested()) return reply(Err{"diagnosis cancelled: the program is shutting down"});
          auto result = services::diagnose_http(request, limits, stop);
          if (result)
            reply(nlohmann::json(std::move(*result)));
          else
            reply(Err{result.error()});
        });
      });
}

}  // namespace orv::shell
