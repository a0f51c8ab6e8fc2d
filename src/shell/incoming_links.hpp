// The incoming-link service: the links the program was started with, and the links that
// later launches hand to this running instance. A later link goes to the pages as the event
// `kIncomingLinksEvent` (payload: the list of links); links that arrive while no page
// listens for that event (the app still starting, the main page reloading) are held and
// handed to the first page that listens, so no link is lost.
#pragma once

#include <functional>
#include <set>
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
  // The page of `window` has stopped listening for `event`.
  void unlistened(const std::string& window, const std::string& event);
  // The page of `window` is gone (reloaded, navigated away or closed): it listens no more.
  void page_left(const std::string& window);

 private:
  std::vector<std::string> launch_;
  Deliver deliver_;
  std::set<std::string> listening_;  // windows whose page listens now
  std::vector<std::vector<std::string>> held_;
};

}  // namespace vorlin::shell
