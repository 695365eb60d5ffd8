#include "native/shell/diagnose_command.h"

#include "native/platform/command_args.h"

namespace orv::shell {

void register_diagnose_backend_http(platform::CommandRegistry& registry, platform::WorkerPool& pool,
                                    const platform::LegacyDecoder* legacy, platform::DiagnoseLimits limits) {
  registry.add("diagnose_backend_http", [&pool, legacy, limits](const nlohmann::json& raw,
                                                                const platform::CallerIdentity&,
                                                                platform::CommandReply reply) {
    platform::CommandArgs args(raw, "diagnose_backend_http");
    auto port = args.unsigned_number("port", 65535);
    if (!port) return reply(Err{port.error()});
    auto path = args.text("path");
    if (!path) return reply(Err{path.error()});
    auto method = args.text("method");
    if (!method) return reply(Err{method.error()});
    auto body = args.optional_text("body");
    if (!body) return reply(Err{body.error()});
    platform::DiagnoseRequest request{static_cast<std::uint16_t>(*port), std::move(*path), std::move(*method),
                                      std::move(*body)};
    pool.post([request = std::move(request), legacy, limits, reply = std::move(reply)](std::stop_token stop) {
      if (stop.stop_requested()) return reply(Err{"diagnosis cancelled: the program is shutting down"});
      auto result = platform::diagnose_http(request, legacy, limits, stop);
      if (result) reply(nlohmann::json(std::move(*result)));
      else reply(Err{result.error()});
    });
  });
}

}  // namespace orv::shell
