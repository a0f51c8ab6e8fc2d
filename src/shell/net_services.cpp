/*
 * Carries out the pages' HTTP fetches and WebSocket operations, answering each through its Reply.
 * A fetch is validated, registered under the page's id if it gave one, and unregistered when the
 * HTTP client reports back. A connect ends in connected(), which builds a Socket, attaches its
 * signals and timer and stores it by id for later sends. A close signal or too long a silence
 * leads to socket_gone, which tells the page and defers the erase. Both maps are process-wide and
 * have no lock, so the code relies on running on one thread.
 */
#include "shell/net_services.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/http_client.hpp"
#include "shell/main_thread.hpp"
#include "shell/services.hpp"

#include <map>
#include <memory>
#include <vector>

namespace vorlin::shell {

namespace {

// The cap on an answer a page fetches.
constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

std::string base64(const void* data, gsize size) {
  GLibPtr<gchar> b(g_base64_encode(static_cast<const guchar*>(data), size));
  return b.get();
}

// The GBytes takes over the decoded buffer, so nothing is freed here.
GLibPtr<GBytes> base64_bytes(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  return GLibPtr<GBytes>(g_bytes_new_take(bytes, size));
}

// Requests in flight that the page named, so it can cancel them.
std::map<std::string, GObjectPtr<GCancellable>>& cancellables() {
  // The map and the running request share one GCancellable; http_fetch adds the entry and its
  // completion callback removes it.
  static std::map<std::string, GObjectPtr<GCancellable>> m;
  return m;
}

// ------------------------------------------------------------------ WebSocket

// An open connection. libsoup pings it every keepalive interval but has no pong time-out:
// a watchdog drops a connection that has stayed silent (no frame, no pong) for two
// intervals, and the page sees it close with 1006 so its room reconnects.
struct Socket {
  std::string id;
  std::string channel;  // the page's name for its events
  std::string window;
  Shell* shell = nullptr;
  GObjectPtr<SoupWebsocketConnection> connection;
  unsigned interval = 30;  // seconds
  gint64 heard = 0;        // monotonic time of the last frame or pong
  guint watchdog = 0;
  std::vector<gulong> handlers;

  // After socket_gone both are already cleared, so this does work only for a Socket destroyed
  // while still attached. It must run before `connection` is released.
  ~Socket() {
    if (watchdog) g_source_remove(watchdog);
    for (gulong h : handlers) g_signal_handler_disconnect(connection.get(), h);
  }
};

// Signal handlers and the timer keep a raw Socket pointer; holding it by unique_ptr keeps that
// address valid when ownership moves into the map.
std::map<std::string, std::unique_ptr<Socket>>& sockets() {
  static std::map<std::string, std::unique_ptr<Socket>> m;
  return m;
}

// Ids count up from "1" and are not handed out again after a close, so a deferred erase cannot hit
// a newer connection.
std::string next_socket_id() {
  static unsigned long n = 0;
  return std::to_string(++n);
}

void to_page(const Socket& s, nlohmann::json payload) {
  s.shell->emit("vorlin://websocket/" + s.channel, payload, s.window);
}

// Tells the page the connection has closed and forgets it once the current signal or
// timer has returned.
void socket_gone(Socket& s, gushort code) {
  // No code (a dropped connection, or a close frame without one) reads as 1006.
  const bool none = code == 0 || code == SOUP_WEBSOCKET_CLOSE_NO_STATUS;
  // For example, 0 and 1005 are both reported as 1006, while 1000 passes through unchanged.
  to_page(s, {{"type", "close"}, {"code", none ? gushort{1006} : code}});
  // With the handlers gone, closing the stream afterwards cannot report a second close to the
  // page.
  for (gulong h : s.handlers) g_signal_handler_disconnect(s.connection.get(), h);
  s.handlers.clear();
  if (s.watchdog) g_source_remove(s.watchdog);
  s.watchdog = 0;
  // Captures a copy of the id, not the Socket: callers such as the watchdog still use `s` after
  // this returns, and by the time the erase runs the entry may be gone, which is harmless.
  defer_on_main([id = s.id] { sockets().erase(id); });
}

void socket_message(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
  auto* s = static_cast<Socket*>(data);
  // Any frame counts as a sign of life, not just a pong.
  s->heard = g_get_monotonic_time();
  gsize size = 0;
  // The payload is not zero-terminated, so its size goes along; binary data becomes Base64 because
  // JSON text cannot hold arbitrary bytes.
  const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (type == SOUP_WEBSOCKET_DATA_TEXT)
    to_page(*s, {{"type", "text"}, {"data", std::string(p ? p : "", size)}});
  else
    to_page(*s, {{"type", "binary"}, {"data", base64(p, size)}});
}

void socket_pong(SoupWebsocketConnection*, GBytes*, gpointer data) {
  static_cast<Socket*>(data)->heard = g_get_monotonic_time();
}

void socket_closed(SoupWebsocketConnection* c, gpointer data) {
  socket_gone(*static_cast<Socket*>(data), soup_websocket_connection_get_close_code(c));
}

gboolean socket_watchdog(gpointer data) {
  auto* s = static_cast<Socket*>(data);
  const gint64 silent = g_get_monotonic_time() - s->heard;
  // With an interval of 30 the limit is 60 seconds. As the check itself runs every 30, a dead
  // connection is dropped after roughly 60 to 90 seconds of silence.
  if (silent < 2 * static_cast<gint64>(s->interval) * G_USEC_PER_SEC) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE ends this timer, so the id is cleared first to keep socket_gone from
  // removing it too.
  s->watchdog = 0;
  socket_gone(*s, 0);
  // A peer that answers nothing would not answer a close frame either: drop the stream.
  g_io_stream_close(soup_websocket_connection_get_io_stream(s->connection.get()), nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// State carried across the asynchronous handshake. The message is kept so that its HTTP status can
// be read if the upgrade is refused.
struct ConnectCall {
  Reply reply;
  GObjectPtr<SoupMessage> message;
  std::string channel;
  std::string window;
  Shell* shell;
  unsigned interval;
};

void connected(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership back from the raw pointer, so the call is freed on success and failure alike.
  std::unique_ptr<ConnectCall> call(static_cast<ConnectCall*>(data));
  GErrorSlot error;
  auto conn = GObjectPtr<SoupWebsocketConnection>::adopt(
      soup_session_websocket_connect_finish(SOUP_SESSION(source), result, error.out()));
  if (!conn)
    return call->reply(Error{websocket_refusal_text(error.text("the connection failed"),
                                                    soup_message_get_status(call->message.get()))});
  auto s = std::make_unique<Socket>();
  s->id = next_socket_id();
  // Without a channel from the page, events go out under the connection's id, which the page
  // learns from the reply.
  s->channel = call->channel.empty() ? s->id : call->channel;
  s->window = call->window;
  s->shell = call->shell;
  s->connection = std::move(conn);
  s->interval = call->interval;
  // Starts the silence count at the connect; left at 0, the first watchdog tick could see a huge
  // gap.
  s->heard = g_get_monotonic_time();
  SoupWebsocketConnection* c = s->connection.get();
  soup_websocket_connection_set_keepalive_interval(c, s->interval);
  s->handlers = {g_signal_connect(c, "message", G_CALLBACK(socket_message), s.get()),
                 g_signal_connect(c, "pong", G_CALLBACK(socket_pong), s.get()),
                 g_signal_connect(c, "closed", G_CALLBACK(socket_closed), s.get())};
  s->watchdog = g_timeout_add_seconds(s->interval, socket_watchdog, s.get());
  // Copied before `s` is moved away. The Socket is stored before the reply, so a send that follows
  // at once finds it.
  const std::string id = s->id;
  sockets()[id] = std::move(s);
  call->reply(nlohmann::json(id));
}

}  // namespace

void http_fetch(const OperationCall& call, Reply reply) {
  HttpRequest request;
  request.method = string_arg(call.args, "method").value_or("GET");
  request.url = call.target;
  request.headers = call.args.value("headers", nlohmann::json::array());
  request.max_bytes = kMaxAnswerBytes;
  if (!valid_headers(request.headers)) return reply(call.bad("headers"));
  // An absent or null body means none; otherwise it must be a string, read as Base64.
  if (auto body = call.args.find("body"); body != call.args.end() && !body->is_null()) {
    if (!body->is_string()) return reply(call.bad("body"));
    request.body = base64_bytes(*body);
  }
  request.cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  const std::string id = string_arg(call.args, "id").value_or("");
  // Registered only after the arguments have passed, so an early refusal leaves no entry behind.
  if (!id.empty()) cancellables()[id] = request.cancellable;
  // Each redirect goes through the same check as the first address.
  HopCheck check = [gate = call.hooks.gate, caller = call.caller](const std::string& url) {
    // The gate and caller are captured by value, so a later redirect does not depend on the
    // lifetime of `call`.
    return gate(caller, "http:fetch", url);
  };
  http_request(std::move(request), std::move(check),
               [id, reply = std::move(reply)](Result<HttpAnswer> answer) {
                 // Runs for success, failure and cancellation, so the id is released before the
                 // page hears the outcome.
                 if (!id.empty()) cancellables().erase(id);
                 if (!answer) return reply(answer.error());
                 reply(nlohmann::json{
                     {"status", answer->status},
                     {"statusText", answer->status_text},
                     {"url", answer->url},
                     {"headers", answer->headers},
                     {"body", base64(answer->body.data(), answer->body.size())},
                 });
               });
}

// An unknown or finished id is not an error. Cancelling leaves the entry in place; the fetch's own
// callback erases it and answers the fetch.
void http_fetch_cancel(const OperationCall& call, Reply reply) {
  auto id = string_arg(call.args, "id");
  if (!id) return reply(call.bad("id"));
  if (auto it = cancellables().find(*id); it != cancellables().end())
    g_cancellable_cancel(it->second.get());
  reply(nlohmann::json(nullptr));
}

// A channel the page names: 1 to 64 letters, digits, "-" or "_".
bool valid_channel(const std::string& c) {
  if (c.empty() || c.size() > 64) return false;
  for (char ch : c)
    if (!g_ascii_isalnum(ch) && ch != '-' && ch != '_') return false;
  return true;
}

void websocket_connect(const OperationCall& call, Reply reply) {
  const nlohmann::json headers = call.args.value("headers", nlohmann::json::array());
  if (!valid_headers(headers)) return reply(call.bad("headers"));
  const std::string channel = string_arg(call.args, "channel").value_or("");
  // A channel that is present but not a string reads as empty and is refused here; only a missing
  // one falls back to the id.
  if (call.args.contains("channel") && !valid_channel(channel)) return reply(call.bad("channel"));
  auto message = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", call.target.c_str()));
  if (!message) return reply(Error{"not a URL: " + call.target});
  // Taken before `message` is moved into the ConnectCall, since the order in which the arguments
  // are evaluated is not fixed.
  SoupMessage* msg = message.get();
  add_headers(soup_message_get_request_headers(msg), headers);
  soup_session_websocket_connect_async(
      http_session(), msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr, connected,
      new ConnectCall{std::move(reply), std::move(message), channel, call.caller.window,
                      &call.shell, call.hooks.websocket_keepalive});
}

void websocket_send(const OperationCall& call, Reply reply) {
  const nlohmann::json& args = call.args;
  auto id = string_arg(args, "id");
  if (!id) return reply(call.bad("id"));
  auto it = sockets().find(*id);
  if (it == sockets().end()) return reply(Error{"no open connection " + *id});
  SoupWebsocketConnection* conn = it->second->connection.get();
  // An entry outlasts the open state: it stays during the closing handshake and until the deferred
  // erase has run.
  if (soup_websocket_connection_get_state(conn) != SOUP_WEBSOCKET_STATE_OPEN)
    return reply(Error{"the connection is closed"});
  const std::string type = string_arg(args, "type").value_or("text");
  const std::string data = string_arg(args, "data").value_or("");
  if (type == "text") {
    soup_websocket_connection_send_text(conn, data.c_str());
  } else if (type == "binary") {
    soup_websocket_connection_send_message(conn, SOUP_WEBSOCKET_DATA_BINARY,
                                           base64_bytes(data).get());
  } else if (type == "close") {
    // A missing or non-numeric code becomes 1000. This only begins the close; the entry goes once
    // the "closed" signal arrives.
    auto code = args.find("code");
    const auto reason = string_arg(args, "reason");
    soup_websocket_connection_close(conn,
                                    code != args.end() && code->is_number_unsigned()
                                        ? code->get<gushort>()
                                        : static_cast<gushort>(SOUP_WEBSOCKET_CLOSE_NORMAL),
                                    reason ? reason->c_str() : nullptr);
  } else {
    return reply(call.bad("type"));
  }
  reply(nlohmann::json(nullptr));
}

// Sockets already closing are skipped. Erasing is deferred in socket_gone, so the map does not
// change under this loop.
void close_window_connections(const std::string& label) {
  for (auto& [id, s] : sockets())
    if (s->window == label &&
        soup_websocket_connection_get_state(s->connection.get()) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(s->connection.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY,
                                      nullptr);
}

// "refused" with status 403 gives "refused (HTTP status 403)"; status 0, when no HTTP answer came,
// leaves the text as it is.
std::string websocket_refusal_text(std::string_view soup_message, unsigned status) {
  std::string text(soup_message);
  if (status != 0) text += " (HTTP status " + std::to_string(status) + ")";
  return text;
}

}  // namespace vorlin::shell
