// The thread on which start-up builds the application context: a stack of its own of
// 8 MiB, started and joined at once while the main thread waits.
#pragma once

#include <cstddef>
#include <functional>

namespace vorlin::host {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `body` on a new thread named "contextThread" with an 8 MiB stack and waits for it.
// False when the thread could not be started (nothing ran).
bool run_on_context_thread(const std::function<void()>& body);

// The stack size of the calling thread as the thread library reports it; 0 when unknown.
std::size_t current_thread_stack_size();

}  // namespace vorlin::host
