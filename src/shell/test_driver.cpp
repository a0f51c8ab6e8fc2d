#include "shell/test_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace vorlin::shell {

namespace {

void finished(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    std::fprintf(stderr, "test driver failed: %s\n", error ? error->message : "no result");
    std::fflush(stderr);
    std::_Exit(1);
  }
  gchar* json = jsc_value_to_json(value, 0);
  std::printf("%s\n", json ? json : "null");
  std::fflush(stdout);
  std::_Exit(0);
}

std::shared_ptr<std::string> read_script(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "test driver: cannot read %s\n", path);
    std::_Exit(1);
  }
  return std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>());
}

}  // namespace

bool attach_test_driver_from_environment(Shell& shell, const std::string& window_label) {
  const char* path = std::getenv("VORLIN_TEST_DRIVER");
  if (!path || !*path) return false;
  auto script = read_script(path);
  const char* helper_path = std::getenv("VORLIN_TEST_HELPER");
  auto helper = helper_path && *helper_path ? read_script(helper_path) : nullptr;
  auto started = std::make_shared<std::set<std::string>>();
  shell.on_page_loaded([&shell, window_label, script, helper, started](const std::string& label) {
    if (!started->insert(label).second) return;
    if (label == window_label) {
      webkit_web_view_call_async_javascript_function(
          shell.web_view(label), script->c_str(), static_cast<gssize>(script->size()), nullptr,
          nullptr, "vorlin-test-driver.js", nullptr, finished, nullptr);
    } else if (helper) {
      webkit_web_view_call_async_javascript_function(
          shell.web_view(label), helper->c_str(), static_cast<gssize>(helper->size()), nullptr,
          nullptr, "vorlin-test-helper.js", nullptr, nullptr, nullptr);
    }
  });
  return true;
}

}  // namespace vorlin::shell
