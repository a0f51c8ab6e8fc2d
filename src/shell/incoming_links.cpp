#include "shell/incoming_links.hpp"

namespace vorlin::shell {

void IncomingLinks::received(const std::vector<std::string>& links) {
  if (links.empty()) return;
  if (!heard_) {
    held_.push_back(links);
    return;
  }
  deliver_("", links);
}

void IncomingLinks::listened(const std::string& window, const std::string& event) {
  if (event != kIncomingLinksEvent) return;
  heard_ = true;
  auto held = std::move(held_);
  held_.clear();
  for (const auto& links : held) deliver_(window, links);
}

}  // namespace vorlin::shell
