// The shell's HTTP client (libsoup 3), for the pages' http:fetch and for the updater.
// libsoup follows no redirect itself (it would follow one to any address): each Location
// is resolved and handed to the caller's rule before it is asked for, at most
// kMaxRedirects times. The answer's body is read up to a cap; a longer one fails the
// request without being kept.
#pragma once

#include "common/result.hpp"
#include "shell/gobject_ptr.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace vorlin::shell {

inline constexpr int kMaxRedirects = 5;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  nlohmann::json headers = nlohmann::json::array();  // [[name, value]…], see valid_headers
  GLibPtr<GBytes> body;                              // none: no body
  std::size_t max_bytes = 0;                         // the cap on the answer's body
  GObjectPtr<GCancellable> cancellable;              // may be empty
};

struct HttpAnswer {
  unsigned status = 0;
  std::string status_text;
  std::string url;  // the address that answered, after the redirects
  nlohmann::json headers = nlohmann::json::array();
  std::string body;
};

// Decides a redirect's resolved target: the address to ask (normalised), or the refusal.
using HopCheck = std::function<Result<std::string>(const std::string& url)>;
using HttpDone = std::function<void(Result<HttpAnswer>)>;

// Sends `request` (its own address already checked) and answers once, on the main loop.
void http_request(HttpRequest request, HopCheck check_hop, HttpDone done);

// Whether `list` is [[name, value]…] of texts (null counts as none).
bool valid_headers(const nlohmann::json& list);
// Adds a list that valid_headers accepts.
void add_headers(SoupMessageHeaders* headers, const nlohmann::json& list);

// The session every request and WebSocket connection of the shell goes through.
SoupSession* http_session();

// "32 MiB" for a byte count of whole mebibytes.
std::string mebibytes(std::size_t bytes);

}  // namespace vorlin::shell
