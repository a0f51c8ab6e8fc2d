/*
 * Checks how the displayed name is picked from an optional block of machine-info text and a host
 * name: a usable PRETTY_HOSTNAME wins, then the trimmed host name, then the fixed fallback. One
 * table drives one loop, and each row pairs both inputs with the name expected.
 */
#include "lib/device_name.hpp"

#include <gtest/gtest.h>

namespace {

using vorlin::host::choose_device_name;
using vorlin::host::kFallbackDeviceName;

TEST(DeviceName, PrettyNameThenHostNameThenFallback) {
  struct Case {
    // nullopt means there is no file; text without a usable entry is a separate case that also
    // falls through to the host name.
    std::optional<std::string> machine_info;
    const char* host;
    std::string expect;
  };
  const std::string fallback(kFallbackDeviceName);
  const Case cases[] = {
      {"PRETTY_HOSTNAME=\"Ada's Laptop\"\n", "ada-pc", "Ada's Laptop"},
      {"PRETTY_HOSTNAME='Büro PC'\nCHASSIS=laptop\n", "h", "Büro PC"},
      {"PRETTY_HOSTNAME=Desk\n", "h", "Desk"},
      {"PRETTY_HOSTNAME=\"  Spaced  \"\n", "h", "Spaced"},          // trimmed
      {"PRETTY_HOSTNAME=\"Say \\\"hi\\\"\"\n", "h", "Say \"hi\""},  // escapes
      {"PRETTY_HOSTNAME=Two\\ Words\n", "h", "Two Words"},
      {"# PRETTY_HOSTNAME=Commented\nICON_NAME=computer\n", "ada-pc", "ada-pc"},
      {"PRETTY_HOSTNAME=\"\"\n", "ada-pc", "ada-pc"},          // empty → host name
      {"PRETTY_HOSTNAME=\"  \n \"\n", "ada-pc", "ada-pc"},     // blanks only
      {"PRETTY_HOSTNAME=\"\xff\xfe\"\n", "ada-pc", "ada-pc"},  // not UTF-8
      {"PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=Second\n", "h", "Second"},
      {"  PRETTY_HOSTNAME = \"Padded\"  \n", "h", "Padded"},
      {std::nullopt, "ada-pc", "ada-pc"},  // no file
      {std::nullopt, "  ada-pc\n", "ada-pc"},
      {std::nullopt, "", fallback},
      {std::nullopt, " \n ", fallback},
      {"PRETTY_HOSTNAME=\n", "", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine_info.value_or("<none>"));
    EXPECT_EQ(choose_device_name(c.machine_info, c.host), c.expect);
  }
}

}  // namespace
