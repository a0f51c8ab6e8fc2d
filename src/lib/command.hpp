// A native command call as the bridge hands it to the dispatcher, and its answer.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <variant>

namespace vorlin::host {

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::string window;  // label of the calling window
};

struct CommandError {
  std::string text;  // reaches the page as a plain string
};

// A JSON value (string, boolean or null) or a failure text.
using CommandOutcome = std::variant<nlohmann::json, CommandError>;

// Settles the caller's promise. Called exactly once, from any thread.
using Responder = std::function<void(CommandOutcome)>;

}  // namespace vorlin::host
