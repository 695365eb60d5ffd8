#include "native/shell/diagnose_command.h"

#include <optional>
#include <string>

#include "native/shell/command_args.h"

namespace orv::shell {

void register_diagnose_backend_http(base::CommandRegistry& registry, base::WorkerPool& pool,
                                    const platform::LegacyDecoder* legacy, services::DiagnoseLimits limits) {
  static const std::string kName = "diagnose_backend_http";
  registry.add(kName, [&pool, legacy, limits](const nlohmann::json& raw, const base::CallerIdentity&,
                                              base::CommandReply reply) {
    auto args = convert_args<std::uint16_t, std::string, std::string, std::optional<std::string>>(
        kName, {"port", "path", "method", "body"}, raw);
    if (!args) return reply(Err{args.error()});
    auto [port, path, method, body] = std::move(*args);
    services::DiagnoseRequest request{port, std::move(path), std::move(method), std::move(body)};
    pool.post([request = std::move(request), legacy, limits, reply = std::move(reply)](std::stop_token stop) {
      if (stop.stop_requested()) return reply(Err{"diagnosis cancelled: the program is shutting down"});
      auto result = services::diagnose_http(request, legacy, limits, stop);
      if (result) reply(nlohmann::json(std::move(*result)));
      else reply(Err{result.error()});
    });
  });
}

}  // namespace orv::shell
