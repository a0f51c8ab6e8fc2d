// The notification log: where it lives, its size limit, its lines.
#include "lib/notification_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vorlin::host;

// A scratch path of its own for each process and test name, removed before and after. It is only a
// name at first: a test that needs the folder creates it, so folders made by the log itself can be
// told apart. Build it inside a running test, because the name comes from current_test_info().
struct Folder {
  fs::path root =
      fs::temp_directory_path() / ("vorlin-log-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() { fs::remove_all(root); }
  ~Folder() { fs::remove_all(root); }
};

// A file that is missing or cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixed clock makes the number at the head of each line predictable. The lambda copies the
// seconds because it outlives this call.
NotificationLog at(const fs::path& folder, long long seconds = 1700000000) {
  NotificationLog log;
  log.folder = folder.string();
  log.clock = [seconds] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  };
  return log;
}

TEST(NotificationLogFolder, FromTheEnvironment) {
  struct Row {
    const char* state;
    const char* home;
    std::optional<std::string> folder;
  };
  // The state folder counts only when it is an absolute path; unset, empty or relative, it gives
  // way to .local/state under the home folder. An empty home is the same as none, and then there
  // is no folder at all.
  const Row rows[] = {
      {"/s", "/h", "/s/vorlin"},
      {nullptr, "/home/ada", "/home/ada/.local/state/vorlin"},
      {"", "/home/ada", "/home/ada/.local/state/vorlin"},
      {"relative", "/home/ada", "/home/ada/.local/state/vorlin"},
      {"/s", nullptr, "/s/vorlin"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(notification_log_folder(r.state, r.home), r.folder)
        << (r.state ? r.state : "(unset)") << " " << (r.home ? r.home : "(unset)");
}

TEST(NotificationLog, NothingIsCreatedWithoutAFolder) {
  Folder f;
  NotificationLog log;  // HOME and XDG_STATE_HOME unset
  log.append("authorization answered: granted true");
  EXPECT_FALSE(fs::exists(f.root));
}

TEST(NotificationLog, MakesMissingFoldersAndAppendsLines) {
  Folder f;
  const fs::path folder = f.root / "state" / "vorlin";
  // The mask fixes the modes checked below: 0777 without 022 is 0755 for the folder, 0666 without
  // 022 is 0644 for the file. It belongs to the whole process, so it is put back before an
  // assertion can leave the test.
  const mode_t old = ::umask(022);
  at(folder, 1718000000).append("authorization answered: granted true");
  // A line break inside a message is written as it is, so the second line carries no time.
  at(folder, 1718000001).append("push registration failed: a 1: b\nsecond line");
  ::umask(old);
  EXPECT_EQ(read(folder / "notifications.log"),
            "1718000000 authorization answered: granted true\n"
            "1718000001 push registration failed: a 1: b\nsecond line\n");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((folder / "notifications.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(NotificationLog, StartsAfreshOncePastTheLimit) {
  struct Row {
    std::size_t size;
    bool kept;
  };
  // The size is compared before the new line is added, and only a larger file is dropped. At 65536
  // bytes the 7 bytes of "5 line\n" still go on the end, giving 65543.
  for (const Row& row : {Row{65536, true}, Row{65537, false}, Row{0, true}}) {
    SCOPED_TRACE(row.size);
    Folder f;
    fs::create_directories(f.root);
    const std::string old(row.size, 'x');
    // The temporary stream closes at the end of this statement, so the old bytes are in the file
    // before the log looks at its size.
    std::ofstream(f.root / "notifications.log", std::ios::binary) << old;
    at(f.root, 5).append("line");
    EXPECT_EQ(read(f.root / "notifications.log"), (row.kept ? old : "") + "5 line\n");
  }
}

TEST(NotificationLog, AClockBefore1970WritesZero) {
  for (long long seconds : {-1LL, -86400LL * 365}) {
    Folder f;
    at(f.root, seconds).append("m");
    EXPECT_EQ(read(f.root / "notifications.log"), "0 m\n");
  }
  Folder f;
  NotificationLog log = at(f.root);
  // Half a second before 1970 is 0 when cut to whole seconds but -1 when rounded down; the line
  // must start with 0 either way.
  log.clock = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(-500)); };
  log.append("m");
  EXPECT_EQ(read(f.root / "notifications.log"), "0 m\n");
}

TEST(NotificationLog, AFolderThatCannotBeMadeWritesNothing) {
  Folder f;
  fs::create_directories(f.root);
  // A plain file stands where a parent folder is needed, so the folder cannot be created.
  std::ofstream(f.root / "file") << "not a folder";
  at(f.root / "file" / "vorlin").append("m");
  EXPECT_EQ(read(f.root / "file"), "not a folder");
}

TEST(NotificationLog, TwoThreadsLeaveOnlyWholeLines) {
  Folder f;
  NotificationLog log = at(f.root);
  log.limit = 4096;  // deletions race too
  // A line takes 10 + 1 + 300 + 1 = 312 bytes, so 14 of them (4368) pass the limit, and 600 pass
  // it many times over.
  const std::string a(300, 'a'), b(300, 'b');
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < 300; ++i) log.append(text);
  };
  std::thread one(writer, a), two(writer, b);
  one.join();
  two.join();
  std::istringstream lines(read(f.root / "notifications.log"));
  const std::regex whole("1700000000 (a{300}|b{300})");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(std::regex_match(line, whole)) << line.substr(0, 40);
  // How many lines survive depends on when the last deletion fell, so only their shape and
  // presence can be checked.
  EXPECT_GT(count, 0);
}

}  // namespace
