// The one place where work is handed to the GTK main thread.
#pragma once

#include "shell/one_shot.hpp"

#include <functional>

namespace vorlin::shell {

// Runs `fn` on the main loop's thread: at once when the caller already is that thread,
// otherwise queued on the default main context. Safe to call from any thread.
void run_on_main(std::function<void()> fn);

// Queues `fn` on the main loop even when called from the main thread (for work that must
// wait until the current signal handler has returned).
void defer_on_main(std::function<void()> fn);

// From any thread (the main thread included): runs `fn` on the main thread and waits for its
// value (the closed-channel error only when the main loop dropped the call unrun).
template <class T, class Fn>
Result<T> call_on_main(Fn fn) {
  auto [sender, receiver] = OneShot<T>::make();
  run_on_main([fn = std::move(fn), sender = std::move(sender)]() mutable { sender.send(fn()); });
  return receiver.wait();
}

// Runs `fn` on a worker of the shared blocking pool (the tasks of the command dispatcher).
void run_on_worker(std::function<void()> fn);

}  // namespace vorlin::shell
