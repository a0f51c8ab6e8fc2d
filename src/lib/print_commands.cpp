/*
 * Carries out two window commands as ordered checks followed by work through the PrintWindows
 * interface. The shell-backed version passes existence checks and closing to the main thread,
 * while printing calls the shell directly and so must already run there. Saving blocks until the
 * page's PDF arrives.
 */
#include "lib/print_commands.hpp"

#include "shell/main_thread.hpp"
#include "shell/shell.hpp"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vorlin::host {

namespace {

bool is_print_label(std::string_view label) { return label.starts_with("pdf-"); }

// The Unicode lower-case form serves the test only.
bool is_pdf_path(const std::string& path) {
  // "Report.PDF" becomes "report.pdf" and passes.
  shell::GLibPtr<gchar> lower(g_utf8_strdown(path.c_str(), static_cast<gssize>(path.size())));
  return lower && std::string_view(lower.get()).ends_with(".pdf");
}

class ShellPrintWindows final : public PrintWindows {
 public:
  explicit ShellPrintWindows(shell::Shell& shell) : shell_(shell) {}

  bool exists(const std::string& label) override {
    // An empty result from the main thread counts as no window.
    auto found = shell::call_on_main<bool>([&] { return shell_.web_view(label) != nullptr; });
    return found && *found;
  }

  PdfOutcome pdf(const std::string& label) override {
    auto [sender, receiver] = shell::OneShot<PdfOutcome>::make();
    // The callback owns the only sender. If it is discarded without running, the sender goes with
    // it and the wait below ends with an error instead of blocking for good.
    shell_.with_web_view(label, [sender = std::move(sender)](WebKitWebView* view) mutable {
      create_window_pdf(view, std::move(sender));
    });
    auto outcome = receiver.wait();
    if (!outcome) return outcome.error();
    return std::move(*outcome);
  }

  void close(const std::string& label) override {
    (void)shell::call_on_main<bool>([&] { return shell_.close_window(label); });
  }

  void print(const std::string& label) override {
    start_print_dialog(shell_.web_view(label), shell_.gtk_window(label));
  }

 private:
  shell::Shell& shell_;
};

}  // namespace

std::unique_ptr<PrintWindows> shell_print_windows(shell::Shell& shell) {
  return std::make_unique<ShellPrintWindows>(shell);
}

Result<void> write_whole_file(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error{g_strerror(errno)};
  std::size_t written = 0;
  // A write may take only part of the data: if 4 of 10 bytes are accepted, the next pass offers
  // the remaining 6.
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The close below may change errno, so the cause is saved first.
      const int failure = errno;
      close(fd);
      return Error{g_strerror(failure)};
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so an error here fails the whole call.
  if (close(fd) != 0) return Error{g_strerror(errno)};
  return {};
}

CommandOutcome save_pdf(PrintWindows& windows, const ChosenFileCheck& chosen,
                        const std::string& label, const std::string& path) {
  if (!is_print_label(label)) return Error{std::string(kNotPdfWindow)};
  if (!is_pdf_path(path)) return Error{std::string(kNotPdfFile)};
  if (!windows.exists(label)) return Error{std::string(kNoSuchWindow)};
  // The page names the path: only one the user chose may be written.
  if (auto allowed = chosen(path); !allowed) return allowed.error();

  // A failure returns from the lambda and not from save_pdf, so the close below runs on either
  // path.
  Result<void> saved = [&]() -> Result<void> {
    PdfOutcome document = windows.pdf(label);
    if (!document) return document.error();
    return write_whole_file(path, *document);
  }();
  windows.close(label);
  if (!saved) return saved.error();
  return nlohmann::json(nullptr);
}

CommandOutcome print_window(PrintWindows& windows, const std::string& label) {
  if (!is_print_label(label)) return Error{std::string(kNotPrintWindow)};
  if (!windows.exists(label)) return Error{std::string(kNoSuchWindow)};
  windows.print(label);
  return nlohmann::json(nullptr);
}

}  // namespace vorlin::host
