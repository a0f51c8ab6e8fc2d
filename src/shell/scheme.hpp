// The app's URI scheme on the shared web context: requests in, responses out.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin::shell {

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::vector<std::uint8_t> body;
};

// Receives the request's path ("/" when the URI has none) and answers it.
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// The path as the handler sees it: WebKit gives "vorlin://localhost" an empty path.
std::string request_path(const char* webkit_path);

// Registers `scheme` on `context`, marked secure and CORS-enabled so its pages are secure
// contexts and may fetch their own modules. Every request is answered exactly once.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler);

}  // namespace vorlin::shell
