// The incoming-link service: the links the program was started with, and the links that
// later launches hand to this running instance. A later link goes to the pages as the event
// `kIncomingLinksEvent` (payload: the list of links); links that arrive before any page has
// listened for that event are held and handed to the first page that does, so a link opened
// while the app is still starting is not lost.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlin::shell {

inline constexpr const char* kIncomingLinksEvent = "deep-link:opened";

class IncomingLinks {
 public:
  // `deliver` sends a list of links to the window labelled by its first argument (empty:
  // every window).
  using Deliver =
      std::function<void(const std::string& window, const std::vector<std::string>& links)>;

  IncomingLinks(std::vector<std::string> launch_links, Deliver deliver)
      : launch_(std::move(launch_links)), deliver_(std::move(deliver)) {}

  const std::vector<std::string>& launch_links() const { return launch_; }

  // Links handed over by a later launch; an empty list is ignored.
  void received(const std::vector<std::string>& links);

  // A page of `window` has started listening for `event`.
  void listened(const std::string& window, const std::string& event);

 private:
  std::vector<std::string> launch_;
  Deliver deliver_;
  bool heard_ = false;
  std::vector<std::vector<std::string>> held_;
};

}  // namespace vorlin::shell
