/*
 * Runs a script from a file in one of the shell's windows and turns its result into the process's
 * output and exit code. The script starts when the window's page has loaded; its JSON result goes
 * to standard output with code 0, a failure to standard error with code 1. Other windows can get a
 * helper script, dialogs can be answered from a prepared list, and a timer can write the page's
 * visible text to a file. All of it depends on VORLIN_TEST_DRIVER: while that is unset or empty,
 * the other variables are ignored.
 */
#include "shell/test_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace vorlin::shell {

namespace {

bool test_mode() {
  const char* path = std::getenv("VORLIN_TEST_DRIVER");
  return path && *path;
}

// An empty variable counts as unset.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!test_mode() || !v || !*v) return std::nullopt;
  return std::string(v);
}

// The generation of the driver's current run; a run that finishes under an older one
// belonged to a page that has gone.
unsigned& driver_run() {
  static unsigned run = 0;
  return run;
}

// `data` carries the run number given at the start. When the page loads twice, the first run
// carries 1 while the counter stands at 2, so its end is ignored and the second run decides. The
// result is collected before that test, because an asynchronous call has to be finished either
// way.
void finished(GObject* source, GAsyncResult* result, gpointer data) {
  const bool current = GPOINTER_TO_UINT(data) == driver_run();
  GErrorSlot error;
  GObjectPtr<JSCValue> value =
      GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
          WEBKIT_WEB_VIEW(source), result, error.out()));
  if (!current) return;
  if (!value) {
    std::fprintf(stderr, "test driver failed: %s\n", error.text("no result").c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  GLibPtr<gchar> json(jsc_value_to_json(value.get(), 0));
  std::printf("%s\n", json ? json.get() : "null");
  // _Exit does not promise to flush stdio, so the output is flushed by hand first.
  std::fflush(stdout);
  std::_Exit(0);
}

// An unreadable file ends the process at once with code 1, before a test run could wait for a
// result that cannot come.
std::shared_ptr<std::string> read_script(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "test driver: cannot read %s\n", path);
    std::_Exit(1);
  }
  return std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>());
}

// The dialogs' answers, in turn; a dialog with no answer left is cancelled.
std::shared_ptr<DialogAnswers> dialog_answers(const std::string& list,
                                              std::optional<std::string> log) {
  auto answers = std::make_shared<std::deque<nlohmann::json>>();
  // With exceptions turned off, malformed JSON gives a value that is not an array. The queue then
  // stays empty and the dialogs are cancelled.
  const auto parsed = nlohmann::json::parse(list, nullptr, false);
  if (parsed.is_array())
    for (const auto& a : parsed) answers->push_back(a);
  // Takes the front answer only if it has the key asked for, else leaves it in place and returns
  // null. With [{"save":"/tmp/a.txt"},{"confirm":true}], a question asked first gets null, which
  // means no, and the save answer still waits for a save dialog. The closures below share one
  // queue through the shared_ptr.
  auto next = [answers](const char* kind) -> nlohmann::json {
    if (answers->empty() || !answers->front().contains(kind)) return nullptr;
    nlohmann::json a = answers->front();
    answers->pop_front();
    return a;
  };
  auto d = std::make_shared<DialogAnswers>();
  d->save = [next, log](const SaveRequest& r) -> std::optional<SaveChoice> {
    // Logged before an answer is sought, so cancelled requests appear as well. The temporary
    // stream closes with the statement, which writes the line out before the dialog is answered.
    if (log) {
      nlohmann::json filters = nlohmann::json::array();
      for (const auto& f : r.filters)
        filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
      std::ofstream(*log, std::ios::app) << nlohmann::json{{"title", r.title},
                                                           {"defaultPath", r.default_path},
                                                           {"filters", filters}}
                                                .dump()
                                         << "\n";
    }
    const nlohmann::json a = next("save");
    // An entry {"save":null} is used up here and means Cancel.
    if (!a.is_object() || !a["save"].is_string()) return std::nullopt;
    return SaveChoice{a["save"].get<std::string>(), a.value("filter", -1)};
  };
  d->confirm = [next](const std::string&) {
    const nlohmann::json a = next("confirm");
    return a.is_object() && a["confirm"] == true;
  };
  // Each call uses up one prompt answer, and a change of the prompt's text is a new call:
  // [{"prompt":"wait"},{"prompt":"cancel"}] lets the first text pass and cancels at the second.
  d->prompt = [next, log](const nlohmann::json& shown) {
    if (log) std::ofstream(*log, std::ios::app) << nlohmann::json{{"prompt", shown}}.dump() << "\n";
    const nlohmann::json a = next("prompt");
    return a.is_object() && a["prompt"] == "cancel";
  };
  return d;
}

// What VORLIN_TEST_PAGE_TEXT's file holds: the window's address, visible text and what has
// the keyboard focus (with its aria-checked), as JSON.
constexpr char kPageTextScript[] = R"js(
  const f = document.activeElement;
  const focus = !f || f === document.body ? null
      : (f.getAttribute('aria-label') || f.innerText || f.getAttribute('placeholder') || f.tagName)
            .trim().slice(0, 200);
  const checked = focus === null ? null : f.getAttribute('aria-checked');
  return JSON.stringify({address: location.href,
                         text: document.body ? document.body.innerText : '', focus, checked});
)js";

// `asking` is set while a script call is under way, so calls do not overlap on a slow page. `last`
// holds the text most recently taken for writing, so an unchanged page leaves the file alone.
struct PageTextWriter {
  Shell* shell;
  std::string label;
  std::string path;
  std::string last;
  bool asking = false;
};

void page_text_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* w = static_cast<PageTextWriter*>(data);
  // Cleared ahead of the early returns; if it stayed set after a failed call, no further tick
  // would ask again.
  w->asking = false;
  GObjectPtr<JSCValue> value =
      GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
          WEBKIT_WEB_VIEW(source), result, nullptr));
  if (!value || !jsc_value_is_string(value.get())) return;
  GLibPtr<gchar> text(jsc_value_to_string(value.get()));
  if (!text || w->last == text.get()) return;
  w->last = text.get();
  // Written beside and renamed over, so a reader never sees half of it.
  const std::string part = w->path + ".part";
  {
    // The enclosing block closes the stream, and so flushes it, before the rename.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << w->last << "\n";
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(part, w->path, ignored);
}

// A missing window only skips this tick. The timer goes on, so a window opened later under the
// label is picked up.
gboolean page_text_tick(gpointer data) {
  auto* w = static_cast<PageTextWriter*>(data);
  WebKitWebView* view = w->shell->web_view(w->label);
  if (view && !w->asking) {
    w->asking = true;
    webkit_web_view_call_async_javascript_function(view, kPageTextScript, -1, nullptr, nullptr,
                                                   "vorlin-page-text.js", nullptr, page_text_read,
                                                   w);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Must be called before the window's page finishes loading, or that load starts no run. It uses
// the shell's single on_page_loaded slot, so setting another callback later would replace the
// driver.
bool attach_test_driver_from_environment(Shell& shell, const std::string& window_label) {
  if (!test_mode()) return false;
  auto script = read_script(std::getenv("VORLIN_TEST_DRIVER"));
  const char* helper_path = std::getenv("VORLIN_TEST_HELPER");
  auto helper = helper_path && *helper_path ? read_script(helper_path) : nullptr;
  auto helped = std::make_shared<std::set<std::string>>();
  shell.on_page_loaded([&shell, window_label, script, helper, helped](const std::string& label) {
    if (label == window_label) {
      webkit_web_view_call_async_javascript_function(
          shell.web_view(label), script->c_str(), static_cast<gssize>(script->size()), nullptr,
          nullptr, "vorlin-test-driver.js", nullptr, finished, GUINT_TO_POINTER(++driver_run()));
    } else if (helper && helped->insert(label).second) {
      // insert().second is true the first time a label is seen, so a window gets the helper on its
      // first load but not after a reload, nor when opened again under the same label. Its result
      // is not read.
      webkit_web_view_call_async_javascript_function(
          shell.web_view(label), helper->c_str(), static_cast<gssize>(helper->size()), nullptr,
          nullptr, "vorlin-test-helper.js", nullptr, nullptr, nullptr);
    }
  });
  if (auto path = env("VORLIN_TEST_PAGE_TEXT")) {
    // Lives as long as the process.
    auto* writer = new PageTextWriter{&shell, window_label, *path, {}, false};
    g_timeout_add(200, page_text_tick, writer);
  }
  return true;
}

TestOverrides test_overrides_from_environment() {
  TestOverrides o;
  if (!test_mode()) return o;
  if (auto list = env("VORLIN_TEST_DIALOG_ANSWERS"))
    o.dialogs = dialog_answers(*list, env("VORLIN_TEST_DIALOG_LOG"));
  // The text is read as a decimal number: "5" gives 5, and text that does not start with a number
  // gives 0.
  if (auto seconds = env("VORLIN_TEST_SOCKET_KEEPALIVE"))
    o.socket_keepalive = static_cast<unsigned>(std::strtoul(seconds->c_str(), nullptr, 10));
  o.update_feed = env("VORLIN_TEST_UPDATE_FEED");
  o.update_key = env("VORLIN_TEST_UPDATE_KEY");
  return o;
}

}  // namespace vorlin::shell
