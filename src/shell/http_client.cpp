/*
 * Sends an HTTP request through one shared libsoup session, follows redirects itself and collects
 * the answer in memory up to the request's limit. A heap-allocated Exchange carries the state:
 * send_hop hands it to libsoup, and hop_sent takes it back and either lets follow_redirect start
 * the next hop or passes it to read_body, which repeats until answer reports. Whoever holds the
 * ExchangePtr owns the exchange, and each path ends in one call of `done`.
 */
#include "shell/http_client.hpp"

#include <libsoup/soup.h>

#include <memory>

namespace vorlin::shell {

namespace {

nlohmann::json header_list(SoupMessageHeaders* headers) {
  nlohmann::json list = nlohmann::json::array();
  soup_message_headers_foreach(
      headers,
      +[](const char* name, const char* value, gpointer data) {
        // Pairs in an array rather than members of an object, so a header sent twice, such as
        // Set-Cookie, keeps both entries.
        static_cast<nlohmann::json*>(data)->push_back({name, value});
      },
      &list);
  return list;
}

struct Exchange {
  HttpRequest request;
  HopCheck check_hop;
  HttpDone done;
  int redirects = 0;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> stream;
  std::string body;
};

using ExchangePtr = std::unique_ptr<Exchange>;

void send_hop(ExchangePtr x);

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string origin_of(const std::string& url) {
  GLibPtr<GUri> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return url;
  const char* host = g_uri_get_host(uri.get());
  return std::string(g_uri_get_scheme(uri.get())) + "://" + (host ? host : "") + ":" +
         std::to_string(g_uri_get_port(uri.get()));
}

bool named(const std::string& header, const char* name) {
  return g_ascii_strcasecmp(header.c_str(), name) == 0;
}

// The request for the redirect's target: a 303, and a 301 or 302 after a POST, ask with
// GET and no body (as browsers do); a 307 or 308 repeats the request as it was. The
// credentials stay with the origin they were meant for.
void redirect_request(HttpRequest& r, unsigned status, const std::string& target) {
  // A HEAD stays a HEAD after a 303. A PUT becomes a GET after a 303 but stays a PUT after a 301
  // or 302.
  const bool to_get =
      status == 303 ? r.method != "HEAD" : (status == 301 || status == 302) && r.method == "POST";
  // Must be worked out before `r.url` is overwritten below.
  const bool other_origin = origin_of(target) != origin_of(r.url);
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& pair : r.headers.is_array() ? r.headers : nlohmann::json::array()) {
    const std::string name = pair.at(0).get<std::string>();
    if (other_origin && (named(name, "Authorization") || named(name, "Cookie"))) continue;
    if (to_get && (named(name, "Content-Type") || named(name, "Content-Length"))) continue;
    kept.push_back(pair);
  }
  r.headers = std::move(kept);
  if (to_get) {
    r.method = "GET";
    r.body.reset();
  }
  r.url = target;
}

// Follows the redirect the hop answered with; false when the answer is not one.
bool follow_redirect(ExchangePtr& x, unsigned status) {
  const char* location =
      soup_message_headers_get_one(soup_message_get_response_headers(x->message.get()), "Location");
  if (!is_redirect(status) || !location) return false;
  // Counted before the test, so kMaxRedirects hops are followed and the next one fails. The
  // failures here return true as well: `done` has been called and the caller must stop.
  if (++x->redirects > kMaxRedirects) {
    x->done(
        Error{"the request was redirected more than " + std::to_string(kMaxRedirects) + " times"});
    return true;
  }
  GErrorSlot error;
  GLibPtr<gchar> next(
      g_uri_resolve_relative(x->request.url.c_str(), location, G_URI_FLAGS_NONE, error.out()));
  if (!next) {
    x->done(Error{error.text("not a redirect address: " + std::string(location))});
    return true;
  }
  // The check sees the resolved address before anything is sent there. It can refuse it, accept it
  // with an empty string, or give another address to use instead.
  const Result<std::string> allowed = x->check_hop(next.get());
  if (!allowed) {
    x->done(allowed.error());
    return true;
  }
  redirect_request(x->request, status, allowed->empty() ? std::string(next.get()) : *allowed);
  x->stream = {};
  // This empties the caller's pointer, so hop_sent must not touch `x` after a true result.
  send_hop(std::move(x));
  return true;
}

Error too_large(const HttpRequest& r) {
  return Error{"the answer is larger than " + mebibytes(r.max_bytes)};
}

void answer(ExchangePtr x) {
  SoupMessage* msg = x->message.get();
  const char* reason = soup_message_get_reason_phrase(msg);
  HttpAnswer a;
  a.status = soup_message_get_status(msg);
  a.status_text = reason ? reason : "";
  a.url = x->request.url;
  a.headers = header_list(soup_message_get_response_headers(msg));
  a.body = std::move(x->body);
  x->done(std::move(a));
}

void read_body(ExchangePtr x) {
  // Both pointers are taken before the call, because `x.release()` among its arguments empties `x`
  // and the order in which arguments are evaluated isn't fixed.
  GInputStream* stream = x->stream.get();
  GCancellable* cancellable = x->request.cancellable.get();
  g_input_stream_read_bytes_async(
      stream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Owned again from here, so a return below frees the exchange unless it was moved on.
        ExchangePtr x(static_cast<Exchange*>(data));
        GErrorSlot error;
        GLibPtr<GBytes> chunk(
            g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
        if (!chunk) return x->done(Error{error.text("the answer could not be read")});
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
        // An empty chunk marks the end of the stream.
        if (size == 0) return answer(std::move(x));
        // Tested before appending, so the body never passes the limit: with a limit of 100 and 90
        // bytes held, 10 more fit and 11 fail.
        if (x->body.size() + size > x->request.max_bytes) return x->done(too_large(x->request));
        x->body.append(bytes, size);
        read_body(std::move(x));
      },
      x.release());
}

void hop_sent(GObject* source, GAsyncResult* result, gpointer data) {
  ExchangePtr x(static_cast<Exchange*>(data));
  GErrorSlot error;
  x->stream = GObjectPtr<GInputStream>::adopt(
      soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
  if (!x->stream) return x->done(Error{error.text("the request failed")});
  SoupMessage* msg = x->message.get();
  if (follow_redirect(x, soup_message_get_status(msg))) return;
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  // Refuses by the stated length before reading anything. An answer that states none is stopped by
  // the count in read_body.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) > static_cast<goffset>(x->request.max_bytes))
    return x->done(too_large(x->request));
  read_body(std::move(x));
}

void send_hop(ExchangePtr x) {
  const HttpRequest& r = x->request;
  x->message = GObjectPtr<SoupMessage>::adopt(soup_message_new(r.method.c_str(), r.url.c_str()));
  SoupMessage* msg = x->message.get();
  // This failure calls `done` at once, so on a first hop it runs before http_request has returned.
  if (!msg) return x->done(Error{"not a URL: " + r.url});
  // libsoup would otherwise follow redirects by itself, past check_hop and the credential rules in
  // redirect_request.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  add_headers(soup_message_get_request_headers(msg), r.headers);
  if (r.body) {
    // The body's type is read back from the request's own headers, so add_headers has to come
    // first.
    const char* type =
        soup_message_headers_get_content_type(soup_message_get_request_headers(msg), nullptr);
    soup_message_set_request_body_from_bytes(msg, type, r.body.get());
  }
  GCancellable* cancellable = r.cancellable.get();
  soup_session_send_async(http_session(), msg, G_PRIORITY_DEFAULT, cancellable, hop_sent,
                          x.release());
}

}  // namespace

void http_request(HttpRequest request, HopCheck check_hop, HttpDone done) {
  auto x = std::make_unique<Exchange>();
  x->request = std::move(request);
  x->check_hop = std::move(check_hop);
  x->done = std::move(done);
  send_hop(std::move(x));
}

// add_headers reads both elements of a pair as strings without testing them, so a list should pass
// here first. Null stands for no headers.
bool valid_headers(const nlohmann::json& list) {
  if (list.is_null()) return true;
  if (!list.is_array()) return false;
  for (const auto& pair : list)
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return false;
  return true;
}

// Appends instead of replacing, so a name listed twice is sent with both values.
void add_headers(SoupMessageHeaders* headers, const nlohmann::json& list) {
  if (!list.is_array()) return;
  for (const auto& pair : list)
    soup_message_headers_append(headers, pair[0].get_ref<const std::string&>().c_str(),
                                pair[1].get_ref<const std::string&>().c_str());
}

// Made on the first call and kept for the life of the process; both timeouts are in seconds.
SoupSession* http_session() {
  static SoupSession* s = soup_session_new_with_options("timeout", 60, "idle-timeout", 60, nullptr);
  return s;
}

// Rounds down: 1572864 bytes read as "1 MiB".
std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace vorlin::shell
