// The print windows' commands: `save_pdf` writes the PDF of a print window's page to a file
// the user chose and closes the window; `print_window` opens the print dialog over one. A
// print window is one whose label begins with "pdf-".
#pragma once

#include "common/result.hpp"
#include "lib/command.hpp"
#include "lib/window_pdf.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorlin::host {

inline constexpr std::string_view kNotPdfWindow = "not a PDF window";
inline constexpr std::string_view kNotPdfFile = "not a PDF file";
inline constexpr std::string_view kNotPrintWindow = "not a print window";
inline constexpr std::string_view kNoSuchWindow = "no such window";

// What the commands need of the windows: the shell's (shell_print_windows), or a test's.
class PrintWindows {
 public:
  virtual ~PrintWindows() = default;
  // Whether a window with a web view has this label. Any thread.
  virtual bool exists(const std::string& label) = 0;
  // The PDF of the window's page; waits for it (a worker of the blocking pool only). A
  // window gone before its page could be printed answers "receiving on a closed channel".
  virtual PdfOutcome pdf(const std::string& label) = 0;
  // Asks the window to close, as the user would; returns once asked. Any thread.
  virtual void close(const std::string& label) = 0;
  // Starts the print dialog over the window (main thread); returns at once.
  virtual void print(const std::string& label) = 0;
};

std::unique_ptr<PrintWindows> shell_print_windows(shell::Shell& shell);

// Whether the page may have the PDF written to `path`: only to a file the user chose in a
// save dialog during this run. Ok, or the refusal's text.
using ChosenFileCheck = std::function<Result<void>(const std::string& path)>;

// `save_pdf`: the label, the path (lower-cased only to test its ending: the file is written
// at the path as given) and the window, in this order, refuse without touching any window;
// a path not chosen in a save dialog is refused the same way. Then the window's page is
// made a PDF, written to the path (created or emptied, 0666 less the umask), and the window
// asked to close, whatever the outcome.
CommandOutcome save_pdf(PrintWindows& windows, const ChosenFileCheck& chosen,
                        const std::string& label, const std::string& path);

// `print_window` (main thread): the label, then the window; answers null while the print
// dialog it starts is still open. The window stays.
CommandOutcome print_window(PrintWindows& windows, const std::string& label);

// Writes every byte of `bytes` to `path`, creating the file (0666 less the umask) or
// emptying it; a failure answers the system's description of it.
Result<void> write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace vorlin::host
