/*
 * Builds the injected script as a call of the embedded function source, dumping each argument as
 * JSON so quotes and backslashes in it stay inside their literal.
 */
#include "shell/page_script.hpp"

namespace vorlin::shell {

extern const std::string_view kPageBridgeSource;  // page_bridge.js, embedded at build time

std::string page_bridge_script(std::string_view launch_key, std::string_view window_label,
                               const nlohmann::json& features) {
  return "(" + std::string(kPageBridgeSource) + ")(" +
         nlohmann::json(std::string(launch_key)).dump() + ", " +
         nlohmann::json(std::string(window_label)).dump() + ", " + features.dump() + ");\n";
}

}  // namespace vorlin::shell
