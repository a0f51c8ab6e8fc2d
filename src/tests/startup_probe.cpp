// The host started with a changed application context, to check its start-up failures and
// the scheme without a page:
//   vorlin-startup-probe no-main        configuration without a window labelled "main"
//   vorlin-startup-probe other-address  the main window's record names another address
//   vorlin-startup-probe bad-context    building the context fails
//   vorlin-startup-probe without-page   the asset table lacks index.html
#include "lib/app.hpp"
#include "lib/embedded_assets.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace fixture_without_page {
const vorlin::shell::AssetTable& embedded_assets();
std::span<const std::string_view> script_hashes();
}  // namespace fixture_without_page

int main(int argc, char** argv) {
  using namespace vorlin;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "no-main") {
    host::run_app_with([] {
      config::PackagedFiles files = config::packaged_files();
      auto conf = nlohmann::json::parse(files.configuration);
      for (auto& w : conf["app"]["windows"]) w["label"] = "other";
      files.configuration = conf.dump();
      return config::app_context_from(files, {&host::embedded_assets(), host::script_hashes(), {}},
                                      config::path_variables_from_environment());
    });
  }
  if (mode == "other-address") {
    host::run_app_with([] {
      config::PackagedFiles files = config::packaged_files();
      auto conf = nlohmann::json::parse(files.configuration);
      for (auto& w : conf["app"]["windows"]) w["url"] = "https://example.com/elsewhere.html";
      files.configuration = conf.dump();
      return config::app_context_from(files, {&host::embedded_assets(), host::script_hashes(), {}},
                                      config::path_variables_from_environment());
    });
  }
  if (mode == "bad-context") {
    host::run_app_with([]() -> config::Result<std::unique_ptr<const config::AppContext>> {
      return config::Error{"the packaged configuration is unreadable"};
    });
  }
  if (mode == "without-page") {
    host::run_app_with([] {
      return config::build_app_context(
          {&fixture_without_page::embedded_assets(), fixture_without_page::script_hashes(), {}});
    });
  }
  std::fprintf(stderr,
               "usage: vorlin-startup-probe no-main|other-address|bad-context|without-page\n");
  return 2;
}
