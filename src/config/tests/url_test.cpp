// How the checker reads URL targets and page addresses: the form it hands on must be the
// form it matched.
#include "config/app_config.hpp"
#include "config/scope_patterns.hpp"

#include <gtest/gtest.h>

namespace vorlin::config {
namespace {

TEST(ParseUrl, NormalisedForm) {
  // Each row is an input and its serialised form. Ports are compared as numbers, so "0080" equals
  // 80 and disappears for http, while 8790 stays. Backslashes become slashes only ahead of the
  // query, which is why the one after "q=" survives. Dot segments are likewise resolved in the
  // path but left alone in the query and fragment.
  const std::pair<const char*, const char*> rows[] = {
      {"https://vorlin.yuxo.com/api", "https://vorlin.yuxo.com/api"},
      {"HTTPS://VORLIN.yuxo.com", "https://vorlin.yuxo.com/"},
      {"https://a.example:443/x", "https://a.example/x"},
      {"http://a.example:80/x", "http://a.example/x"},
      {"http://a.example:0080/x", "http://a.example/x"},
      {"http://a.example:8790", "http://a.example:8790/"},
      {"wss://a.example:443/live", "wss://a.example/live"},
      {"https://a.example/a/./b/../c", "https://a.example/a/c"},
      {"https://a.example/a/%2e%2E/c", "https://a.example/c"},
      {"https://a.example/../../x", "https://a.example/x"},
      {"https://a.example/a/..", "https://a.example/"},
      {"https://a.example/a/.", "https://a.example/a/"},
      {"https://a.example\\a\\..\\b?q=\\", "https://a.example/b?q=\\"},
      {"https://a.example/p?q=1/../2#f/../g", "https://a.example/p?q=1/../2#f/../g"},
      {"  https://a.example/\t\n", "https://a.example/"},
      {"https://u:p@a.example/", "https://u:p@a.example/"},
      {"https://a@b@c.example/", "https://a@b@c.example/"},
      {"http://[::1]:8790/", "http://[::1]:8790/"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"TEL:+1555", "tel:+1555"},
      {"vorlin://localhost", "vorlin://localhost"},
      {"vorlin://localhost/index.html#/sheets/x", "vorlin://localhost/index.html#/sheets/x"},
  };
  for (auto [in, out] : rows) {
    // The parser returns an optional, so the fatal check must come before the value is used. It
    // also ends the loop at the first input that does not parse.
    auto url = parse_url(in);
    ASSERT_TRUE(url) << in;
    EXPECT_EQ(url->serialize(), out) << in;
  }
  auto url = parse_url("https://a@b@c.example/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "c.example");  // the last "@" ends the user part
}

// The rows fail at different stages: no usable scheme, a special scheme without "//" or without a
// host, a bad port, or a character that is not allowed. "99999" has an acceptable number of digits
// but exceeds 65535, and "a%2eexample" fails because hosts are not percent-decoded.
TEST(ParseUrl, Rejected) {
  for (const char* in : {"",
                         "   ",
                         "/relative",
                         "relative/path",
                         "://x",
                         "1http://a/",
                         "ht tp://a/",
                         "https:a.example/",
                         "https:/a.example/",
                         "https://",
                         "https:///x",
                         "https://a.example:99999/",
                         "https://a.example:x/",
                         "https://a .example/",
                         "https://a%2eexample/",
                         "https://a.example/\x01x",
                         "https://a.example/a b",
                         "http://[::1/",
                         "http://[::g]/",
                         "https://ä.example/"})
    EXPECT_FALSE(parse_url(in)) << '"' << in << '"';
}

TEST(AppPage, OnlyTheAppsOwnOrigin) {
  const std::pair<const char*, bool> rows[] = {
      {"vorlin://localhost/", true},
      {"vorlin://localhost", true},
      {"vorlin://localhost/index.html#/print", true},
      {"vorlin://localhost/?x=1", true},
      {"VORLIN://LocalHost/", true},
      {"vorlin://localhost:1/", false},
      {"vorlin://localhost.evil/", false},
      {"vorlin://evil.localhost/", false},
      {"vorlin://user@localhost/", false},
      {"vorlin:localhost/", false},
      {"vorlin:///localhost/", false},
      {"vorlinx://localhost/", false},
      {"http://localhost/", false},
      {"http://localhost:1420/", false},
      {"https://vorlin.yuxo.com/", false},
      {"about:blank", false},
      {"", false},
  };
  // A non-fatal check, so one wrong row does not hide the results of the rows after it.
  for (auto [page, own] : rows) EXPECT_EQ(is_app_page(page), own) << page;
}

TEST(Glob, StarRuns) {
  // A star may stand for nothing, so "sheet-*" accepts "sheet-", and it also runs across slashes.
  // The whole text has to be used up: "*.pdf" refuses "a.pdf.sh", and "/token" refuses
  // "/tokeninfo".
  const std::tuple<const char*, const char*, bool> rows[] = {
      {"*", "", true},
      {"*", "anything/at/all", true},
      {"/*", "/", true},
      {"/*", "", false},
      {"*.pdf", "a.pdf", true},
      {"*.pdf", ".pdf", true},
      {"*.pdf", "a.pdf.sh", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"sheet-*", "sheet-", true},
      {"sheet-*", "sheet", false},
      {"/token", "/token", true},
      {"/token", "/tokeninfo", false},
  };
  for (auto [glob, text, match] : rows)
    EXPECT_EQ(glob_match(glob, text), match) << glob << " ~ " << text;
}

}  // namespace
}  // namespace vorlin::config
