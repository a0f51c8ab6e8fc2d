// The shell's HTTP and WebSocket services (libsoup 3), reached by pages through the
// bridge after the permission check:
//   http:fetch {url, method, headers: [[name, value]…], body: Base64 | null, id?}
//     → {status, statusText, url, headers: [[name, value]…], body: Base64}
//   http:fetch-cancel {id}            cancels a request started with that id
//   websocket:connect {url, headers}  → connection id; frames and the close reach the
//     calling window as the event "vorlin://websocket/<id>" with
//     {type: "text" | "binary" | "close", data, code}
//   websocket:send {id, type: "text" | "binary" | "close", data, code}
#pragma once

#include "shell/operation.hpp"

#include <string>
#include <string_view>

namespace vorlin::shell {

// The operations above, already allowed (the target of http:fetch is the checked URL).
void http_fetch(const OperationCall& call, Reply reply);
void http_fetch_cancel(const OperationCall& call, Reply reply);
void websocket_connect(const OperationCall& call, Reply reply);
void websocket_send(const OperationCall& call, Reply reply);

// Closes the WebSocket connections that the window labelled `label` opened.
void close_window_connections(const std::string& label);

// The text of a refused WebSocket opening: libsoup's message with the HTTP status added.
std::string websocket_refusal_text(std::string_view soup_message, unsigned status);

}  // namespace vorlin::shell
