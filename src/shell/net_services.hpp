// The shell's HTTP and WebSocket services (libsoup 3), reached by pages through the
// bridge after the permission check:
//   http:fetch {url, method, headers: [[name, value]…], body: Base64 | null, id?}
//     → {status, statusText, url (after redirects), headers: [[name, value]…], body: Base64}
//   http:fetch-cancel {id}            cancels a request started with that id
//   websocket:connect {url, headers, channel?}  → connection id; frames and the close reach
//     the calling window as the event "vorlin://websocket/<channel>" (the page picks the
//     channel so it can listen before the first frame; without one, the id) with
//     {type: "text" | "binary" | "close", data, code}; a connection that closed without a
//     code, or was dropped for silence, closes with 1006
//   websocket:send {id, type: "text" | "binary" | "close", data, code, reason}
#pragma once

#include "shell/operation.hpp"

#include <string>
#include <string_view>

namespace vorlin::shell {

// The operations above, already allowed (the target is the checked URL).
void http_fetch(const OperationCall& call, Reply reply);
void http_fetch_cancel(const OperationCall& call, Reply reply);
void websocket_connect(const OperationCall& call, Reply reply);
void websocket_send(const OperationCall& call, Reply reply);

// Closes the WebSocket connections that the window labelled `label` opened.
void close_window_connections(const std::string& label);

// The text of a refused WebSocket opening: libsoup's message with the HTTP status added.
std::string websocket_refusal_text(std::string_view soup_message, unsigned status);

}  // namespace vorlin::shell
