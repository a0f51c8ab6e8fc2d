// A native command call as the bridge hands it to the dispatcher, and its answer.
#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace vorlin::host {

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::string window;  // label of the calling window
};

// A JSON value (string, boolean or null), or a failure text that reaches the page as a
// plain string.
using CommandOutcome = Result<nlohmann::json>;

// Settles the caller's promise. Called exactly once, from any thread.
using Responder = std::function<void(CommandOutcome)>;

}  // namespace vorlin::host
