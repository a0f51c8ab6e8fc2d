/*
 * Answers requests for a custom URI scheme from a C++ callback. register_scheme hands the web
 * context a heap-allocated handler, and on_request runs it for each request and turns its result
 * into a WebKit response with a body stream, a status and headers. The response is finished before
 * on_request returns, so a slow handler holds up the thread that WebKit calls it on.
 */
#include "shell/scheme.hpp"

#include <libsoup/soup.h>

#include "shell/gobject_ptr.hpp"

namespace vorlin::shell {

namespace {

// A status other than 200 or 404 goes out with an empty phrase; the number itself is still sent.
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "";
  }
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<SchemeHandler*>(data);
  SchemeResponse r = handler(request_path(webkit_uri_scheme_request_get_path(request)));

  // WebKit may read the stream after this function has returned and `r` is gone, so the stream
  // gets its own copy, which it releases with g_free.
  auto* copy = g_memdup2(r.body.data(), r.body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(copy, static_cast<gssize>(r.body.size()), g_free));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(r.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(r.status),
                                        reason_phrase(r.status));
  if (!r.headers.empty()) {
    // The content-type call alone is invisible to fetch(); the header must be real.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (name == "Content-Type")
        webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void destroy_handler(gpointer data) { delete static_cast<SchemeHandler*>(data); }

}  // namespace

std::string request_path(const char* webkit_path) {
  if (!webkit_path || !*webkit_path) return "/";
  return webkit_path;
}

void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler) {
  // The context keeps only a raw pointer, so the handler lives on the heap and destroy_handler
  // frees it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         new SchemeHandler(std::move(handler)), destroy_handler);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vorlin::shell
