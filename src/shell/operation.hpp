// One allowed call of a shell operation as its handler receives it, and the readers of its
// named arguments. Each row of the operation table (services.cpp) names a handler of this
// shape; the permission check has run before any handler is called.
#pragma once

#include "common/argument_error.hpp"
#include "shell/shell.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorlin::shell {

struct ServiceHooks;

struct OperationCall {
  Shell& shell;
  const ServiceHooks& hooks;
  const CallContext& caller;
  std::string_view name;
  const nlohmann::json& args;  // a JSON object
  std::string target;          // the checked, normalised target of a scoped operation

  // The argument error naming this operation and `key`.
  Error bad(std::string_view key) const { return argument_error("operation", name, key); }
};

// Runs an allowed operation; answers through `reply`, at once or later.
using OperationBody = void (*)(const OperationCall& call, Reply reply);

inline std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline std::optional<double> number_arg(const nlohmann::json& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace vorlin::shell
