#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace vorlin::shell {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_fn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void pool_job(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
  (*fn)();
}

GThreadPool* blocking_pool() {
  // Workers may sit waiting for a system completion, so the pool is generous; it is
  // created on first use and lives for the process.
  static GThreadPool* pool = g_thread_pool_new(pool_job, nullptr, 32, FALSE, nullptr);
  return pool;
}

}  // namespace

void run_on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                             new std::function<void()>(std::move(fn)), destroy_fn);
}

void defer_on_main(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(fn)), destroy_fn);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_on_worker(std::function<void()> fn) {
  g_thread_pool_push(blocking_pool(), new std::function<void()>(std::move(fn)), nullptr);
}

}  // namespace vorlin::shell
