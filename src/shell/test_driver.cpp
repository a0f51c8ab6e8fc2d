#include "shell/test_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace vorlin::shell {

namespace {

void finished(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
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

}  // namespace

bool attach_test_driver_from_environment(Shell& shell, const std::string& window_label) {
    const char* path = std::getenv("VORLIN_TEST_DRIVER");
    if (!path || !*path) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "test driver: cannot read %s\n", path);
        std::_Exit(1);
    }
    auto script = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto started = std::make_shared<bool>(false);
    shell.on_page_loaded([&shell, window_label, script, started](const std::string& label) {
        if (label != window_label || *started) return;
        *started = true;
        webkit_web_view_call_async_javascript_function(shell.web_view(label), script->c_str(),
                                                       static_cast<gssize>(script->size()), nullptr, nullptr,
                                                       "vorlin-test-driver.js", nullptr, finished, nullptr);
    });
    return true;
}

}  // namespace vorlin::shell
