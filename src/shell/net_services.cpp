#include "shell/net_services.hpp"

#include "shell/gobject_ptr.hpp"

#include <libsoup/soup.h>

#include <map>
#include <memory>

namespace vorlin::shell {

namespace {

SoupSession* session() {
  static SoupSession* s = soup_session_new_with_options("timeout", 60, "idle-timeout", 60, nullptr);
  return s;
}

std::string base64(const void* data, gsize size) {
  GLibPtr<gchar> b(g_base64_encode(static_cast<const guchar*>(data), size));
  return b.get();
}

GLibPtr<GBytes> base64_bytes(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  return GLibPtr<GBytes>(g_bytes_new_take(bytes, size));
}

// Adds [[name, value]…] to `headers`; false when the list is malformed.
bool add_headers(SoupMessageHeaders* headers, const nlohmann::json& list) {
  if (list.is_null()) return true;
  if (!list.is_array()) return false;
  for (const auto& pair : list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return false;
    soup_message_headers_append(headers, pair[0].get_ref<const std::string&>().c_str(),
                                pair[1].get_ref<const std::string&>().c_str());
  }
  return true;
}

nlohmann::json header_list(SoupMessageHeaders* headers) {
  nlohmann::json list = nlohmann::json::array();
  soup_message_headers_foreach(
      headers,
      +[](const char* name, const char* value, gpointer data) {
        static_cast<nlohmann::json*>(data)->push_back({name, value});
      },
      &list);
  return list;
}

// A request of `method` to `url` with the call's "headers"; the argument error when they
// are malformed.
Result<GObjectPtr<SoupMessage>> request(const OperationCall& call, const std::string& method,
                                        const std::string& url) {
  auto msg = GObjectPtr<SoupMessage>::adopt(soup_message_new(method.c_str(), url.c_str()));
  if (!msg) return Error{"not a URL: " + url};
  if (!add_headers(soup_message_get_request_headers(msg.get()),
                   call.args.value("headers", nlohmann::json())))
    return call.bad("headers");
  return msg;
}

// Requests in flight that the page named, so it can cancel them.
std::map<std::string, GObjectPtr<GCancellable>>& cancellables() {
  static std::map<std::string, GObjectPtr<GCancellable>> m;
  return m;
}

struct FetchCall {
  Reply reply;
  GObjectPtr<SoupMessage> message;
  std::string id;
};

void fetched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FetchCall> call(static_cast<FetchCall*>(data));
  if (!call->id.empty()) cancellables().erase(call->id);
  GErrorSlot error;
  GLibPtr<GBytes> body(
      soup_session_send_and_read_finish(SOUP_SESSION(source), result, error.out()));
  if (!body) return call->reply(Error{error.text("the request failed")});
  SoupMessage* msg = call->message.get();
  gsize size = 0;
  const void* bytes = g_bytes_get_data(body.get(), &size);
  GLibPtr<gchar> final_url(g_uri_to_string(soup_message_get_uri(msg)));
  const char* reason = soup_message_get_reason_phrase(msg);
  call->reply(nlohmann::json{
      {"status", soup_message_get_status(msg)},
      {"statusText", reason ? reason : ""},
      {"url", final_url ? final_url.get() : ""},
      {"headers", header_list(soup_message_get_response_headers(msg))},
      {"body", base64(bytes, size)},
  });
}

// ------------------------------------------------------------------ WebSocket

struct Socket {
  std::string id;
  std::string window;
  Shell* shell = nullptr;
  GObjectPtr<SoupWebsocketConnection> connection;
};

std::map<std::string, std::unique_ptr<Socket>>& sockets() {
  static std::map<std::string, std::unique_ptr<Socket>> m;
  return m;
}

std::string next_socket_id() {
  static unsigned long n = 0;
  return std::to_string(++n);
}

void to_page(const Socket& s, nlohmann::json payload) {
  s.shell->emit("vorlin://websocket/" + s.id, payload, s.window);
}

struct ConnectCall {
  Reply reply;
  GObjectPtr<SoupMessage> message;
  std::string window;
  Shell* shell;
};

void socket_message(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
  auto* s = static_cast<Socket*>(data);
  gsize size = 0;
  const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (type == SOUP_WEBSOCKET_DATA_TEXT)
    to_page(*s, {{"type", "text"}, {"data", std::string(p ? p : "", size)}});
  else
    to_page(*s, {{"type", "binary"}, {"data", base64(p, size)}});
}

void socket_closed(SoupWebsocketConnection* c, gpointer data) {
  auto* s = static_cast<Socket*>(data);
  const gushort code = soup_websocket_connection_get_close_code(c);
  to_page(*s,
          {{"type", "close"}, {"code", code == 0 ? nlohmann::json(1006) : nlohmann::json(code)}});
  // Dropped after the signal has returned.
  g_idle_add(
      +[](gpointer p) -> gboolean {
        std::unique_ptr<std::string> key(static_cast<std::string*>(p));
        sockets().erase(*key);
        return G_SOURCE_REMOVE;
      },
      new std::string(s->id));
}

void connected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ConnectCall> call(static_cast<ConnectCall*>(data));
  GErrorSlot error;
  auto conn = GObjectPtr<SoupWebsocketConnection>::adopt(
      soup_session_websocket_connect_finish(SOUP_SESSION(source), result, error.out()));
  if (!conn)
    return call->reply(Error{websocket_refusal_text(error.text("the connection failed"),
                                                    soup_message_get_status(call->message.get()))});
  auto s = std::make_unique<Socket>();
  s->id = next_socket_id();
  s->window = call->window;
  s->shell = call->shell;
  s->connection = std::move(conn);
  SoupWebsocketConnection* c = s->connection.get();
  // A silently dropped connection is only noticed through pings.
  soup_websocket_connection_set_keepalive_interval(c, 30);
  g_signal_connect(c, "message", G_CALLBACK(socket_message), s.get());
  g_signal_connect(c, "closed", G_CALLBACK(socket_closed), s.get());
  const std::string id = s->id;
  sockets()[id] = std::move(s);
  call->reply(nlohmann::json(id));
}

}  // namespace

void http_fetch(const OperationCall& call, Reply reply) {
  auto message = request(call, string_arg(call.args, "method").value_or("GET"), call.target);
  if (!message) return reply(message.error());
  SoupMessage* msg = message->get();
  if (auto body = call.args.find("body"); body != call.args.end() && !body->is_null()) {
    if (!body->is_string()) return reply(call.bad("body"));
    const char* type =
        soup_message_headers_get_content_type(soup_message_get_request_headers(msg), nullptr);
    soup_message_set_request_body_from_bytes(msg, type, base64_bytes(*body).get());
  }
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  const std::string id = string_arg(call.args, "id").value_or("");
  if (!id.empty()) cancellables()[id] = cancellable;
  soup_session_send_and_read_async(session(), msg, G_PRIORITY_DEFAULT, cancellable.get(), fetched,
                                   new FetchCall{std::move(reply), std::move(*message), id});
}

void http_fetch_cancel(const OperationCall& call, Reply reply) {
  auto id = string_arg(call.args, "id");
  if (!id) return reply(call.bad("id"));
  if (auto it = cancellables().find(*id); it != cancellables().end())
    g_cancellable_cancel(it->second.get());
  reply(nlohmann::json(nullptr));
}

void websocket_connect(const OperationCall& call, Reply reply) {
  auto url = string_arg(call.args, "url");
  if (!url) return reply(call.bad("url"));
  auto message = request(call, "GET", *url);
  if (!message) return reply(message.error());
  SoupMessage* msg = message->get();
  soup_session_websocket_connect_async(
      session(), msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr, connected,
      new ConnectCall{std::move(reply), std::move(*message), call.caller.window, &call.shell});
}

void websocket_send(const OperationCall& call, Reply reply) {
  const nlohmann::json& args = call.args;
  auto id = string_arg(args, "id");
  if (!id) return reply(call.bad("id"));
  auto it = sockets().find(*id);
  if (it == sockets().end()) return reply(Error{"no open connection " + *id});
  SoupWebsocketConnection* conn = it->second->connection.get();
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
    auto code = args.find("code");
    soup_websocket_connection_close(conn,
                                    code != args.end() && code->is_number_unsigned()
                                        ? code->get<gushort>()
                                        : static_cast<gushort>(SOUP_WEBSOCKET_CLOSE_NORMAL),
                                    nullptr);
  } else {
    return reply(call.bad("type"));
  }
  reply(nlohmann::json(nullptr));
}

void close_window_connections(const std::string& label) {
  for (auto& [id, s] : sockets())
    if (s->window == label &&
        soup_websocket_connection_get_state(s->connection.get()) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(s->connection.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY,
                                      nullptr);
}

std::string websocket_refusal_text(std::string_view soup_message, unsigned status) {
  std::string text(soup_message);
  if (status != 0) text += " (HTTP status " + std::to_string(status) + ")";
  return text;
}

}  // namespace vorlin::shell
