/*
 * Runs the commands that save and print a PDF window against fake windows, and the web sign-in's
 * address checks against tables of accepted and refused text. The fake notes rendering, closing
 * and printing in order, so a test can compare the command's answer with what was done to the
 * windows. A save that is refused by its checks must leave the windows alone, while one that fails
 * later must still close its window. The saving tests write real files in a temporary folder and
 * read them back.
 */
#include "lib/print_commands.hpp"

#include "lib/web_sign_in.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vorlin::host;
namespace fs = std::filesystem;

constexpr const char* kDocument = "%PDF-1.7\n% a page\n%%EOF\n";

// The windows as the commands see them: which labels exist, and what was done to them.
struct FakeWindows final : PrintWindows {
  // close() takes a label out, so a test can see afterwards whether the window survived.
  std::set<std::string> open;
  // Calls in the order they came. exists() is not noted, so a command that only looked for a
  // window leaves this empty.
  std::vector<std::string> done;
  // Handed out for whatever label is asked; a test puts an Error here to make rendering fail.
  PdfOutcome document = std::string(kDocument);

  bool exists(const std::string& label) override { return open.count(label) > 0; }
  PdfOutcome pdf(const std::string& label) override {
    done.push_back("pdf " + label);
    return document;
  }
  void close(const std::string& label) override {
    done.push_back("close " + label);
    open.erase(label);
  }
  void print(const std::string& label) override { done.push_back("print " + label); }
};

// The name holds only the process id, so tests in one process use the same path in turn; the
// removal at the end gives the next test an empty folder.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("vorlin-print-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A missing file reads as an empty string, so tests that expect no file ask fs::exists instead.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Paths are compared as exact text. The set is copied into the returned function, which therefore
// does not depend on the caller's argument.
ChosenFileCheck chosen_only(std::set<std::string> chosen) {
  return [chosen](const std::string& path) -> vorlin::Result<void> {
    if (chosen.count(path)) return {};
    return vorlin::Error{"\"" + path + "\" was not chosen in a save dialog"};
  };
}

TEST(SavePdf, ChecksLabelThenPathThenWindowAndARefusalTouchesNoWindow) {
  Folder folder;
  struct Row {
    std::string label, name;
    bool window;
    std::string refusal;  // empty: written
  };
  // The label's "pdf-" must be in small letters, while the file ending passes in either case. Rows
  // with two faults show the order by which refusal comes back: "sheet-1" with "Rent.txt" is
  // refused for its label.
  const Row rows[] = {
      {"pdf-", "a.pdf", true, ""},  // the four characters alone are a print label
      {"pdf-lx3k9b", "b.pdf", true, ""},
      {"PDF-lx3k9b", "c.pdf", true, "not a PDF window"},
      {"pdf", "d.pdf", true, "not a PDF window"},
      {"sheet-lx3k9b", "e.pdf", true, "not a PDF window"},
      {"pdf-1", "Rent.PDF", true, ""},  // capitals pass, and name the file
      {"pdf-1", "R\u00c9SUM\u00c9.PDF", true, ""},
      {"pdf-1", "Rent.pdf.txt", true, "not a PDF file"},
      {"pdf-1", "Rent", true, "not a PDF file"},
      {"sheet-1", "Rent.txt", true, "not a PDF window"},  // the label is checked first
      {"pdf-1", "Rent.txt", false, "not a PDF file"},     // the path before the window
      {"pdf-2", "Rent.pdf", false, "no such window"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label + " " + row.name);
    const std::string path = folder / row.name;
    FakeWindows windows;
    // A window is opened even under a wrong label, so "PDF-lx3k9b" can only be refused by the
    // label check and not for want of a window.
    if (row.window) windows.open.insert(row.label);
    // The row's own path always counts as chosen, which keeps the save dialog check out of these
    // results.
    const CommandOutcome answer = save_pdf(windows, chosen_only({path}), row.label, path);
    if (row.refusal.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error().text;
      EXPECT_TRUE(answer.value().is_null());
      EXPECT_EQ(contents(path), kDocument);
      EXPECT_EQ(windows.done, (std::vector<std::string>{"pdf " + row.label, "close " + row.label}));
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().text, row.refusal);
      EXPECT_TRUE(windows.done.empty());
      EXPECT_EQ(windows.open.size(), row.window ? 1u : 0u);
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

TEST(SavePdf, WritesOnlyAPathChosenInASaveDialog) {
  Folder folder;
  FakeWindows windows;
  windows.open = {"pdf-1"};
  // Both names end in .pdf and lie in the same folder, so only the choice tells them apart.
  const std::string chosen = folder / "Rent.pdf", other = folder / "Other.pdf";
  const CommandOutcome answer = save_pdf(windows, chosen_only({chosen}), "pdf-1", other);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "\"" + other + "\" was not chosen in a save dialog");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(windows.done.empty());  // untouched, as by the other refusals
  EXPECT_EQ(windows.open, std::set<std::string>{"pdf-1"});
}

TEST(SavePdf, AFailureAfterTheWindowWasFoundClosesIt) {
  Folder folder;
  const std::string missing = folder / "no-folder/Rent.pdf";
  const std::string chosen = folder / "Rent.pdf";
  struct Row {
    std::string path;
    PdfOutcome document;
    std::string failure;
  };
  // In the first row the document is made but its folder does not exist, so the write fails with
  // the system's text. In the others rendering fails and its error comes back unchanged.
  const Row rows[] = {
      {missing, std::string(kDocument), "No such file or directory"},
      {chosen, vorlin::Error{"Printer not found"}, "Printer not found"},
      {chosen, vorlin::Error{std::string(kNoPdf)}, "no PDF"},
      {chosen, vorlin::Error{"receiving on a closed channel"}, "receiving on a closed channel"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure);
    FakeWindows windows;
    windows.open = {"pdf-1"};
    windows.document = row.document;
    // Both paths count as chosen and the window is open, so every row gets past the checks and
    // fails only afterwards.
    const CommandOutcome answer =
        save_pdf(windows, chosen_only({missing, chosen}), "pdf-1", row.path);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text, row.failure);
    EXPECT_EQ(windows.done, (std::vector<std::string>{"pdf pdf-1", "close pdf-1"}));
    EXPECT_FALSE(fs::exists(row.path));
  }
}

TEST(WriteWholeFile, CreatesWithTheUmaskOrEmptiesAndKeepsEveryByte) {
  Folder folder;
  const std::string path = folder / "x.pdf";
  // A new file asked for with 0666 loses the bits of 027 and ends as 0640. The mask applies to the
  // whole process, so it is restored before the next assertion on the file.
  const mode_t before = ::umask(027);
  std::string bytes(300000, '\0');
  // As 7 is odd, the low byte of i * 7 runs through all 256 values, so zero bytes and line breaks
  // are covered too.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(write_whole_file(path, bytes).ok());
  ::umask(before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(contents(path), bytes);
  ASSERT_TRUE(write_whole_file(path, "%PDF-").ok());  // a shorter document empties it first
  EXPECT_EQ(contents(path), "%PDF-");
  // x.pdf is a plain file, so it cannot serve as a folder in the path.
  EXPECT_EQ(write_whole_file(folder / "x.pdf/y.pdf", "z").error().text, "Not a directory");
}

TEST(PrintWindow, ChecksTheLabelThenTheWindowAndLeavesItOpen) {
  FakeWindows windows;
  windows.open = {"pdf-1"};
  // No window has this label either, so the answer shows that the label is checked before the
  // window.
  EXPECT_EQ(print_window(windows, "sheet-1").error().text, "not a print window");
  EXPECT_EQ(print_window(windows, "PDF-1").error().text, "not a print window");
  EXPECT_EQ(print_window(windows, "pdf-2").error().text, "no such window");
  EXPECT_TRUE(windows.done.empty());
  EXPECT_TRUE(print_window(windows, "pdf-1").value().is_null());
  EXPECT_EQ(windows.done, std::vector<std::string>{"print pdf-1"});
  EXPECT_EQ(windows.open, std::set<std::string>{"pdf-1"});
}

TEST(WebSignIn, TakesAnAbsoluteWebAddressAndACustomScheme) {
  for (const char* url : {"https://accounts.google.com/o/oauth2/v2/auth?client_id=a&state=s",
                          "http://127.0.0.1:8123/authorize", "HTTPS://appleid.apple.com/auth"})
    EXPECT_TRUE(is_sign_in_address(url)) << url;
  for (const char* url :
       {"::", "file:///etc/passwd", "", "accounts.google.com/auth", "https://", "https:///path",
        "data:text/html,x", "javascript:alert(1)", "vorlin://auth"})
    EXPECT_FALSE(is_sign_in_address(url)) << url;

  // A scheme starts with a letter and goes on with ASCII letters, digits, plus, hyphen or dot. The
  // web's own schemes are refused in any case, as they could not mark a callback.
  for (const char* scheme : {"vorlin", "com.googleusercontent.apps.1-x", "com.example.test", "a+b"})
    EXPECT_TRUE(is_callback_scheme(scheme)) << scheme;
  for (const char* scheme :
       {"", "http", "HTTPS", "1abc", "vor lin", "vorlin:", "a/b", "\u00e9t\u00e9"})
    EXPECT_FALSE(is_callback_scheme(scheme)) << scheme;
}

TEST(WebSignIn, GoesOnlyToTlsOrLoopbackPagesAndKnowsItsCallback) {
  // Plain http passes only for this machine, and the whole host is compared:
  // "localhost.example.org" merely begins like a loopback name and is refused.
  for (const char* uri : {"https://accounts.google.com/signin", "http://localhost:8790/idp/x",
                          "http://127.0.0.1:5000/", "http://[::1]:5000/", "about:blank"})
    EXPECT_TRUE(is_allowed_navigation(uri)) << uri;
  for (const char* uri : {"http://accounts.google.com/", "http://localhost.example.org/",
                          "file:///etc/passwd", "data:text/html,<p>x", "vorlin://localhost/",
                          "javascript:void(0)", "blob:https://a.example/x", "ftp://x.example/"})
    EXPECT_FALSE(is_allowed_navigation(uri)) << uri;

  // The scheme must match up to the colon, without regard to case, so "vorlinx" does not pass for
  // "vorlin". What follows the colon may start with one slash or two.
  EXPECT_TRUE(goes_into_scheme("com.example.test:/cb?code=c&state=s", "com.example.test"));
  EXPECT_TRUE(goes_into_scheme("VORLIN://auth/cb?state=s", "vorlin"));
  EXPECT_FALSE(goes_into_scheme("vorlinx://auth", "vorlin"));
  EXPECT_FALSE(goes_into_scheme("https://vorlin.yuxo.com/", "vorlin"));

  // The title is the host, with the port when the address names one; the brackets of an IPv6 host
  // stay.
  EXPECT_EQ(sign_in_title("https://accounts.google.com/o/oauth2/v2/auth?x=1"),
            "accounts.google.com");
  EXPECT_EQ(sign_in_title("http://localhost:8790/idp/apple"), "localhost:8790");
  EXPECT_EQ(sign_in_title("http://[::1]:5000/"), "[::1]:5000");
}

}  // namespace
