// The one place where work is handed to the GTK main thread.
#pragma once

#include <functional>

namespace vorlin::shell {

// Runs `fn` on the main loop's thread: at once when the caller already is that thread,
// otherwise queued on the default main context. Safe to call from any thread.
void run_on_main(std::function<void()> fn);

// Queues `fn` on the main loop even when called from the main thread (for work that must
// wait until the current signal handler has returned).
void defer_on_main(std::function<void()> fn);

// Runs `fn` on a worker of the shared blocking pool (the tasks of the command dispatcher).
void run_on_worker(std::function<void()> fn);

}  // namespace vorlin::shell
