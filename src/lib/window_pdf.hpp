// A window's page as a PDF document, and the print dialog over a window, through WebKitGTK's
// print operation. Main thread only.
#pragma once

#include "common/result.hpp"
#include "shell/one_shot.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace vorlin::host {

// The PDF document's bytes, or why there are none.
using PdfOutcome = Result<std::string>;

inline constexpr std::string_view kNoPdf = "no PDF";

// Prints `view`'s whole page, without margins, to a private temporary file through GTK's
// "Print to File" printer and sends the file's bytes through `done` (the error "no PDF" when
// they are not a PDF document, WebKit's message when printing failed); the file is removed.
// Works for a window that was never shown. The view going away before printing has ended
// drops `done` unsent.
void create_window_pdf(WebKitWebView* view, shell::OneShot<PdfOutcome>::Sender done);

// Starts the print dialog of `view`'s page over `parent`, without margins, from an idle
// callback, and returns at once. The dialog runs a loop of its own until the user closes it;
// a page the user sends to a printer is printed in the background.
void start_print_dialog(WebKitWebView* view, GtkWindow* parent);

}  // namespace vorlin::host
