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
  gchar* b = g_base64_encode(static_cast<const guchar*>(data), size);
  std::string r = b;
  g_free(b);
  return r;
}

std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

BridgeRefusal arg_error(std::string_view op, std::string_view key) {
  return BridgeRefusal{"invalid args `" + std::string(key) + "` for operation `" + std::string(op) +
                       "`"};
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

void fetch(const nlohmann::json& args, const std::string& url, Reply& reply) {
  const std::string method = string_arg(args, "method").value_or("GET");
  SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
  if (!msg) return reply(BridgeRefusal{"not a URL: " + url});
  auto message = GObjectPtr<SoupMessage>::adopt(msg);
  if (!add_headers(soup_message_get_request_headers(msg),
                   args.value("headers", nlohmann::json()))) {
    return reply(arg_error("http:fetch", "headers"));
  }
  if (auto body = args.find("body"); body != args.end() && !body->is_null()) {
    if (!body->is_string()) return reply(arg_error("http:fetch", "body"));
    gsize size = 0;
    guchar* bytes = g_base64_decode(body->get_ref<const std::string&>().c_str(), &size);
    GBytes* gbytes = g_bytes_new_take(bytes, size);
    const char* type =
        soup_message_headers_get_content_type(soup_message_get_request_headers(msg), nullptr);
    soup_message_set_request_body_from_bytes(msg, type, gbytes);
    g_bytes_unref(gbytes);
  }
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  const std::string id = string_arg(args, "id").value_or("");
  if (!id.empty()) cancellables()[id] = cancellable;
  auto* call = new FetchCall{std::move(reply), message, id};
  soup_session_send_and_read_async(
      session(), msg, G_PRIORITY_DEFAULT, cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<FetchCall> call(static_cast<FetchCall*>(data));
        if (!call->id.empty()) cancellables().erase(call->id);
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        if (!body) {
          std::string text = error ? error->message : "the request failed";
          g_clear_error(&error);
          return call->reply(BridgeRefusal{text});
        }
        SoupMessage* msg = call->message.get();
        gsize size = 0;
        const void* data_ptr = g_bytes_get_data(body, &size);
        gchar* final_url = g_uri_to_string(soup_message_get_uri(msg));
        nlohmann::json response = {
            {"status", soup_message_get_status(msg)},
            {"statusText",
             soup_message_get_reason_phrase(msg) ? soup_message_get_reason_phrase(msg) : ""},
            {"url", final_url ? final_url : ""},
            {"headers", header_list(soup_message_get_response_headers(msg))},
            {"body", base64(data_ptr, size)},
        };
        g_free(final_url);
        g_bytes_unref(body);
        call->reply(std::move(response));
      },
      call);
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

void websocket_connect(Shell& shell, const CallContext& caller, const nlohmann::json& args,
                       Reply& reply) {
  auto url = string_arg(args, "url");
  if (!url) return reply(arg_error("websocket:connect", "url"));
  SoupMessage* msg = soup_message_new("GET", url->c_str());
  if (!msg) return reply(BridgeRefusal{"not a URL: " + *url});
  auto message = GObjectPtr<SoupMessage>::adopt(msg);
  if (!add_headers(soup_message_get_request_headers(msg), args.value("headers", nlohmann::json())))
    return reply(arg_error("websocket:connect", "headers"));
  auto* call = new ConnectCall{std::move(reply), message, caller.window, &shell};
  soup_session_websocket_connect_async(
      session(), msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ConnectCall> call(static_cast<ConnectCall*>(data));
        GError* error = nullptr;
        SoupWebsocketConnection* conn =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        if (!conn) {
          std::string text =
              websocket_refusal_text(error ? error->message : "the connection failed",
                                     soup_message_get_status(call->message.get()));
          g_clear_error(&error);
          return call->reply(BridgeRefusal{text});
        }
        auto s = std::make_unique<Socket>();
        s->id = next_socket_id();
        s->window = call->window;
        s->shell = call->shell;
        s->connection = GObjectPtr<SoupWebsocketConnection>::adopt(conn);
        // A silently dropped connection is only noticed through pings.
        soup_websocket_connection_set_keepalive_interval(conn, 30);
        Socket* raw = s.get();
        g_signal_connect(
            conn, "message",
            G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
              auto* s = static_cast<Socket*>(data);
              gsize size = 0;
              const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
              if (type == SOUP_WEBSOCKET_DATA_TEXT)
                to_page(*s, {{"type", "text"}, {"data", std::string(p ? p : "", size)}});
              else
                to_page(*s, {{"type", "binary"}, {"data", base64(p, size)}});
            }),
            raw);
        g_signal_connect(
            conn, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer data) {
              auto* s = static_cast<Socket*>(data);
              const gushort code = soup_websocket_connection_get_close_code(c);
              to_page(*s, {{"type", "close"},
                           {"code", code == 0 ? nlohmann::json(1006) : nlohmann::json(code)}});
              const std::string id = s->id;
              // Dropped after the signal has returned.
              g_idle_add(
                  +[](gpointer p) -> gboolean {
                    auto* key = static_cast<std::string*>(p);
                    sockets().erase(*key);
                    delete key;
                    return G_SOURCE_REMOVE;
                  },
                  new std::string(id));
            }),
            raw);
        const std::string id = s->id;
        sockets()[id] = std::move(s);
        call->reply(nlohmann::json(id));
      },
      call);
}

void websocket_send(const nlohmann::json& args, Reply& reply) {
  auto id = string_arg(args, "id");
  if (!id) return reply(arg_error("websocket:send", "id"));
  auto it = sockets().find(*id);
  if (it == sockets().end()) return reply(BridgeRefusal{"no open connection " + *id});
  SoupWebsocketConnection* conn = it->second->connection.get();
  if (soup_websocket_connection_get_state(conn) != SOUP_WEBSOCKET_STATE_OPEN)
    return reply(BridgeRefusal{"the connection is closed"});
  const std::string type = string_arg(args, "type").value_or("text");
  const std::string data = string_arg(args, "data").value_or("");
  if (type == "text") {
    soup_websocket_connection_send_text(conn, data.c_str());
  } else if (type == "binary") {
    gsize size = 0;
    guchar* bytes = g_base64_decode(data.c_str(), &size);
    soup_websocket_connection_send_binary(conn, bytes, size);
    g_free(bytes);
  } else if (type == "close") {
    auto code = args.find("code");
    soup_websocket_connection_close(conn,
                                    code != args.end() && code->is_number_unsigned()
                                        ? code->get<gushort>()
                                        : static_cast<gushort>(SOUP_WEBSOCKET_CLOSE_NORMAL),
                                    nullptr);
  } else {
    return reply(arg_error("websocket:send", "type"));
  }
  reply(nlohmann::json(nullptr));
}

}  // namespace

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

bool run_net_operation(Shell& shell, const CallContext& caller, std::string_view op,
                       const nlohmann::json& args, const std::string& target, Reply& reply) {
  if (op == "http:fetch") {
    fetch(args, target, reply);
    return true;
  }
  if (op == "http:fetch-cancel") {
    auto id = string_arg(args, "id");
    if (!id) {
      reply(arg_error(op, "id"));
      return true;
    }
    if (auto it = cancellables().find(*id); it != cancellables().end())
      g_cancellable_cancel(it->second.get());
    reply(nlohmann::json(nullptr));
    return true;
  }
  if (op == "websocket:connect") {
    websocket_connect(shell, caller, args, reply);
    return true;
  }
  if (op == "websocket:send") {
    websocket_send(args, reply);
    return true;
  }
  return false;
}

}  // namespace vorlin::shell
