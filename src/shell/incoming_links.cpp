/*
 * Sends each batch of links to every window at once, or queues it while nobody listens; the first
 * window to listen then gets the queue alone, in arrival order.
 */
#include "shell/incoming_links.hpp"

namespace vorlin::shell {

void IncomingLinks::received(const std::vector<std::string>& links) {
  if (links.empty()) return;
  if (listening_.empty()) {
    held_.push_back(links);
    return;
  }
  deliver_("", links);
}

void IncomingLinks::listened(const std::string& window, const std::string& event) {
  if (event != kIncomingLinksEvent) return;
  listening_.insert(window);
  // Emptied before delivery, so a nested call from deliver_ finds nothing to send twice.
  auto held = std::move(held_);
  held_.clear();
  for (const auto& links : held) deliver_(window, links);
}

void IncomingLinks::unlistened(const std::string& window, const std::string& event) {
  if (event == kIncomingLinksEvent) page_left(window);
}

void IncomingLinks::page_left(const std::string& window) { listening_.erase(window); }

}  // namespace vorlin::shell
