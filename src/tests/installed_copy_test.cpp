// Which runs are installed copies: the executable under <prefix>/bin with the desktop entry
// beside it in <prefix>/share/applications.
#include "lib/installed_copy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using vorlin::host::installed_copy;

// Lays out a small installation under a folder of its own. The destructor also runs when a failing
// ASSERT returns early, so nothing is left behind.
struct Prefix {
  fs::path root = fs::temp_directory_path() / ("vorlin-prefix-" + std::to_string(::getpid()));
  Prefix() {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "applications");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is looked up. It never gets an execute bit; being there is enough.
    std::ofstream(root / "bin" / "vorlin") << "program";
    std::ofstream(root / "share" / "applications" / "com.yuxo.vorlin.desktop") << "[Desktop Entry]";
  }
  ~Prefix() { fs::remove_all(root); }
};

TEST(InstalledCopy, TheExecutableInBinWithItsDesktopEntry) {
  Prefix p;
  auto copy = installed_copy((p.root / "bin" / "vorlin").string(), "com.yuxo.vorlin");
  ASSERT_TRUE(copy);
  // The temporary folder's own path may contain links, so the expected paths are resolved before
  // comparing.
  EXPECT_EQ(copy->prefix, fs::canonical(p.root).string());
  EXPECT_EQ(copy->executable, fs::canonical(p.root / "bin" / "vorlin").string());
  EXPECT_TRUE(copy->writable);

  // A link to it elsewhere resolves to the installed file.
  fs::create_symlink(p.root / "bin" / "vorlin", p.root / "launcher");
  EXPECT_TRUE(installed_copy((p.root / "launcher").string(), "com.yuxo.vorlin"));

  // The desktop entry must be named after the application id, so another id finds none.
  EXPECT_FALSE(installed_copy((p.root / "bin" / "vorlin").string(), "com.example.other"));
  EXPECT_FALSE(installed_copy((p.root / "bin" / "missing").string(), "com.yuxo.vorlin"));
  // The desktop entry is still in place here, so this refusal comes from the program lying outside
  // bin.
  fs::create_directories(p.root / "build" / "host" / "src");
  std::ofstream(p.root / "build" / "host" / "src" / "vorlin") << "program";
  EXPECT_FALSE(
      installed_copy((p.root / "build" / "host" / "src" / "vorlin").string(), "com.yuxo.vorlin"));
  // Done last, because the checks above need the entry.
  fs::remove(p.root / "share" / "applications" / "com.yuxo.vorlin.desktop");
  EXPECT_FALSE(installed_copy((p.root / "bin" / "vorlin").string(), "com.yuxo.vorlin"));
}

}  // namespace
