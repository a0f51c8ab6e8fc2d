/*
 * Runs a function to completion on a separate thread with a larger, fixed stack, and reports the
 * stack size of the current thread.
 */
#include "lib/context_thread.hpp"

#include <pthread.h>

namespace vorlin::host {

namespace {

void* thread_main(void* data) {
  pthread_setname_np(pthread_self(), "contextThread");
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

bool run_on_context_thread(const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool ok =
      pthread_attr_setstacksize(&attr, kContextThreadStack) == 0 &&
      pthread_create(&thread, &attr, thread_main, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  // The thread uses body through its address, so the caller must wait here until it has finished;
  // joining also makes its writes visible to the caller.
  pthread_join(thread, nullptr);
  return true;
}

std::size_t current_thread_stack_size() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

}  // namespace vorlin::host
