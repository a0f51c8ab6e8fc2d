// The packaged configuration as the program reads it, and the faults a broken one reports.
#include "config/app_config.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace vorlin::config {
namespace {

using nlohmann::json;

// Builds the context on the first call and keeps it in a static, so the tests that read the
// packaged values share one constant object. HOME is a made-up folder; the tests using this
// context look at settings, not at paths below it.
const AppContext& packaged() {
  static const auto ctx = [] {
    auto r = app_context_from(packaged_files(), {}, {{"HOME", "/home/someone"}});
    if (!r) ADD_FAILURE() << r.error().text;
    return std::move(r.value());
  }();
  return *ctx;
}

TEST(PackagedConfiguration, BuildsFromTheEmbeddedFiles) {
  // Unlike `app_context_from`, this entry point is handed no files and no variables, so the test
  // covers the embedded data itself.
  auto r = app_context(HostInputs{});
  ASSERT_TRUE(r) << r.error().text;
  // These counts change whenever a file joins or leaves the embedded set, so adjust them together
  // with it.
  EXPECT_EQ(packaged_files().capabilities.size(), 1u);
  EXPECT_EQ(packaged_files().catalogues.size(), 19u);  // one per service, plus the core set
}

TEST(PackagedConfiguration, TopLevelAndPackage) {
  const Configuration& c = packaged().configuration;
  EXPECT_EQ(c.product_name, "Vorlin");
  EXPECT_EQ(c.identifier, "com.yuxo.vorlin");
  EXPECT_EQ(c.frontend_dist, "../dist");
  EXPECT_EQ(c.dev_url, "http://localhost:1420/");
  EXPECT_FALSE(c.csp.has_value());
  EXPECT_FALSE(c.tray_icon);
  // An assertion rather than an expectation, because `front()` on an empty list is undefined.
  ASSERT_FALSE(c.bundle.icons.empty());
  EXPECT_EQ(c.bundle.icons.front(), "icons/32x32.png");  // the window icon

  const PackageInfo& p = packaged().package_info;
  EXPECT_EQ(p.name, "Vorlin");
  EXPECT_EQ(p.authors, "Yuxo");
  EXPECT_EQ(p.description, "Vorlin, a notepad calculator several people edit live");
  // A new release changes these three numbers and the version text below together: 0, 1 and 14
  // stand for "0.1.14".
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.patch, 14u);
  // One version text for the configuration, the package and the front end.
  EXPECT_EQ(c.version, "0.1.14");
  EXPECT_EQ(p.version.text(), c.version);
}

TEST(PackagedConfiguration, ExactlyOneWindowTheMainOne) {
  const Configuration& c = packaged().configuration;
  // Stops here on a wrong count. The lookup below goes by label, so it would not notice a second
  // window with another label.
  ASSERT_EQ(c.windows.size(), 1u);
  auto main = packaged().main_window();
  ASSERT_TRUE(main);
  // Two dereferences: the first opens the result, the second follows the pointer it holds to the
  // window.
  const WindowConfig& w = **main;
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(w.create);  // opened by the host's setup, not by the shell
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vorlin");
  // The start size must lie within the limits that follow: 1440 × 900 against a minimum of 900 ×
  // 600. The SmallerThanMinimum case lowers the width to 800 and is refused.
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width.has_value());  // no upper limit
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_TRUE(w.transparent);
  EXPECT_EQ(w.title_bar_style, "overlay");
  EXPECT_TRUE(w.hidden_title);
  // Asserted first, since reading through an empty optional is undefined; the same holds for the
  // effects below.
  ASSERT_TRUE(w.traffic_light_position);
  EXPECT_EQ(w.traffic_light_position->x, 18);
  EXPECT_EQ(w.traffic_light_position->y, 32);
  EXPECT_TRUE(w.accept_first_mouse);
  ASSERT_TRUE(w.window_effects);
  EXPECT_EQ(w.window_effects->effects, std::vector<std::string>{"sidebar"});
  EXPECT_EQ(w.window_effects->state, "followsWindowActiveState");
  // Everything else stays at the shell's defaults.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.decorations && w.shadow && w.focus);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.always_on_top);
}

TEST(PackagedConfiguration, PluginSettings) {
  const Configuration& c = packaged().configuration;
  EXPECT_EQ(c.plugin_names, (std::vector<std::string>{"deep-link", "updater"}));
  EXPECT_EQ(c.deep_link.schemes, std::vector<std::string>{"vorlin"});
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  // Taken apart by the program's own URL parser, so the scheme and the path are compared as
  // separate parts and not as a piece of text.
  auto feed = parse_url(c.updater.endpoints[0]);
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->scheme, "https");
  EXPECT_EQ(feed->path, "/vorlin/latest.json");
  // 152 Base64 characters hold at most 114 bytes (152 / 4 × 3): the whole key file with its
  // comment line, not the key line alone, which KeyOnlyTheKeyLine shows to be refused.
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_NE(c.updater.key.comment.find("minisign public key"), std::string::npos);
  // The key id is written, as hexadecimal, in the key file's comment.
  char id[17];
  // The id is stored with its lowest byte first and written as one number, so byte 7 is printed
  // first. Each call writes two digits and a terminator that the next call overwrites; the last
  // terminator lands in `id[16]`, which is why the buffer has 17 places.
  for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", c.updater.key.key_id[7 - i]);
  EXPECT_NE(c.updater.key.comment.find(id), std::string::npos) << c.updater.key.comment;
}

TEST(PackagedConfiguration, HostInputsAreKeptAsHandedIn) {
  // Static, so the text outlives both the inputs and the context built from them.
  static const std::string_view hashes[] = {"'sha256-abc'"};
  HostInputs in;
  // The address stands in for a real asset table, so nothing reached from this test may look
  // behind it.
  in.assets = reinterpret_cast<const shell::AssetTable*>(&hashes);  // only the pointer is kept
  in.script_hashes = hashes;
  // 32 × 32 pixels of four bytes make 4096. One byte fewer is refused, as the last test of the
  // file shows.
  in.window_icon = {32, 32, std::vector<std::uint8_t>(4096, 7)};
  auto r = app_context(in);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ((*r)->assets, in.assets);
  EXPECT_EQ((*r)->script_hashes.size(), 1u);
  EXPECT_EQ((*r)->window_icon.rgba.size(), 4096u);
}

// ------------------------------------------------------------------ faults

struct Fault {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  // Changes the parsed packaged configuration in place.
  std::function<void(json&)> edit;
  const char* expected;  // a part of the error text
};

class BrokenConfiguration : public ::testing::TestWithParam<Fault> {};

TEST_P(BrokenConfiguration, ReportsTheFault) {
  // Parsed anew for each case, so one edit cannot leak into the next.
  json doc = json::parse(packaged_files().configuration);
  GetParam().edit(doc);
  PackagedFiles files = packaged_files();
  // Writing the document out again always gives valid JSON. The NotJson edit therefore arrives as
  // a quoted text, "{", and fails for not being an object; broken syntax has a test of its own
  // below.
  files.configuration = doc.dump();
  auto r = app_context_from(files, {}, {});
  ASSERT_FALSE(r) << "accepted";
  EXPECT_NE(r.error().text.find(GetParam().expected), std::string::npos) << r.error().text;
}

// The edits start from a configuration that is accepted, so the error must come from the edit.
// Where an edit would trip two checks, it has to satisfy the other one, or the wrong message
// appears.
const Fault kFaults[] = {
    {"NotJson", [](json& d) { d = "{"; }, "must be an object"},
    {"NoVersion", [](json& d) { d.erase("version"); }, "configuration.version: is missing"},
    {"VersionNotSemantic",
     [](json& d) {
       // Both version texts change together; otherwise the comparison between them could be what
       // gets reported.
       d["version"] = "0.1";
       d["package"]["version"] = "0.1";
     },
     "version: must be a semantic version"},
    {"LeadingZero",
     [](json& d) {
       // Semantic versioning forbids leading zeros, so "01" is refused although it reads as a
       // number.
       d["version"] = "0.01.14";
       d["package"]["version"] = "0.01.14";
     },
     "must be a semantic version"},
    {"PackageVersionDiffers", [](json& d) { d["package"]["version"] = "0.1.15"; },
     "package.version: differs from \"version\""},
    {"BadIdentifier", [](json& d) { d["identifier"] = "Vorlin"; },
     "identifier: must be reverse DNS"},
    {"UnknownTopLevelKey", [](json& d) { d["windows"] = json::array(); },
     "unknown setting \"windows\""},
    {"UnknownWindowKey", [](json& d) { d["app"]["windows"][0]["widht"] = 1; },
     "app.windows[0]: unknown setting \"widht\""},
    {"WindowWidthText", [](json& d) { d["app"]["windows"][0]["width"] = "1440"; },
     "app.windows[0].width: must be a number"},
    {"SmallerThanMinimum", [](json& d) { d["app"]["windows"][0]["width"] = 800; },
     "the size lies outside its limits"},
    {"BadTitleBar", [](json& d) { d["app"]["windows"][0]["titleBarStyle"] = "hidden"; },
     "titleBarStyle"},
    {"TwoMains", [](json& d) { d["app"]["windows"].push_back(d["app"]["windows"][0]); },
     "two windows are labelled \"main\""},
    {"TrafficLightsWithoutY",
     [](json& d) { d["app"]["windows"][0]["trafficLightPosition"].erase("y"); },
     "trafficLightPosition.y: is missing"},
    {"UnknownPlugin", [](json& d) { d["plugins"]["tray"] = json::object(); },
     "plugins: unknown setting \"tray\""},
    {"BadScheme", [](json& d) { d["plugins"]["deep-link"]["desktop"]["schemes"] = {"Vor lin"}; },
     "is not a URI scheme"},
    {"PlainHttpFeed",
     [](json& d) {
       d["plugins"]["updater"]["endpoints"] = {"http://releases.yuxo.com/vorlin/latest.json"};
     },
     "is not an HTTPS address"},
    {"NoFeed", [](json& d) { d["plugins"]["updater"]["endpoints"] = json::array(); },
     "must name the feed"},
    {"KeyNotBase64", [](json& d) { d["plugins"]["updater"]["pubkey"] = "not base64!"; },
     "pubkey: is not a Base64-encoded minisign public key"},
    {"KeyOnlyTheKeyLine",
     [](json& d) {
       // The bare key line is itself written in Base64 characters, so the refusal shows that the
       // decoded content is checked as well as the alphabet.
       d["plugins"]["updater"]["pubkey"] =
           "RWSqlAmQ2rf5jLeJGi7CYcjI+AXqw2chHTD540e6cgQyn0Im7qiSSZrB";
     },
     "is not a Base64-encoded minisign public key"},
    {"CspNotText", [](json& d) { d["app"]["security"]["csp"] = 5; },
     "app.security.csp: must be a text"},
};

// Shows each case as Table/BrokenConfiguration.ReportsTheFault/NotJson and so on, so one case can
// be run by its name.
INSTANTIATE_TEST_SUITE_P(Table, BrokenConfiguration, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenConfiguration, InvalidJsonNamesTheFile) {
  PackagedFiles files = packaged_files();
  // Cut off in the middle, which no edit of a parsed document can produce, so the text is written
  // by hand.
  files.configuration = "{\"productName\": ";
  auto r = app_context_from(files, {}, {});
  ASSERT_FALSE(r);
  // `rfind` with position 0 looks at the start alone: the message must begin with the file's name,
  // not just contain it.
  EXPECT_EQ(r.error().text.rfind("app-config/vorlin.conf.json: not valid JSON", 0), 0u)
      << r.error().text;
}

TEST(MainWindow, MissingMainIsTheSetupFailure) {
  // No window at all, and a window with another label. Both are valid configurations, so the
  // failure appears when the main window is asked for and not while loading.
  for (const char* windows : {R"([])", R"([{"label": "other", "create": false}])"}) {
    json doc = json::parse(packaged_files().configuration);
    doc["app"]["windows"] = json::parse(windows);
    PackagedFiles files = packaged_files();
    files.configuration = doc.dump();
    auto r = app_context_from(files, {}, {});
    ASSERT_TRUE(r) << r.error().text;  // the context itself builds
    auto main = (*r)->main_window();
    ASSERT_FALSE(main);
    EXPECT_EQ(main.error().text, "no main window");
  }
}

}  // namespace
}  // namespace vorlin::config

namespace vorlin::config {
namespace {

// The bundle's icons are files beside the configuration; the first is the 32 × 32 PNG the
// host decodes into the window icon.
TEST(Bundle, IconsExistAndTheFirstIs32By32) {
  const auto& icons = packaged().configuration.bundle.icons;
  for (const std::string& name : icons) {
    std::ifstream in(std::string(VORLIN_APP_CONFIG_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    // The PNG layout puts an 8-byte signature first, then the header chunk's length and type, then
    // the width at byte 16 and the height at byte 20, so 24 bytes are enough. The zeros make a
    // shorter file fail the comparisons.
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG") << name;
    // Compares addresses, so the loop variable must stay a reference; a copy would never equal the
    // first element and the size check would be skipped.
    if (&name == &icons.front()) {
      // PNG numbers have their highest byte first: 00 00 00 20 gives 32. The first byte is made
      // unsigned before the shift, as 128 or more shifted by 24 does not fit an int.
      auto be32 = [&](int at) {
        return unsigned(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
      };
      EXPECT_EQ(be32(16), 32u);
      EXPECT_EQ(be32(20), 32u);
    }
  }
}

// The desktop hands a link to the program only for the schemes its desktop entry names, and
// the entry's name is the application identifier (the instance's name on the session bus).
TEST(Bundle, DesktopEntryTakesEveryConfiguredScheme) {
  const Configuration& c = packaged().configuration;
  std::ifstream in(std::string(VORLIN_APP_CONFIG_DIR) + "/" + c.identifier + ".desktop");
  ASSERT_TRUE(in) << c.identifier << ".desktop";
  std::string line, mime, exec;
  while (std::getline(in, line)) {
    // The number is the length of the key with its equals sign, nine here and five for "Exec=". A
    // later line with the same key replaces an earlier one.
    if (line.starts_with("MimeType=")) mime = line.substr(9);
    if (line.starts_with("Exec=")) exec = line.substr(5);
  }
  // The semicolon put in front lets the first entry match like the others, and the closing one
  // keeps "vorlin" from matching a longer scheme such as "vorlinx".
  for (const std::string& scheme : c.deep_link.schemes)
    EXPECT_NE((";" + mime).find(";x-scheme-handler/" + scheme + ";"), std::string::npos) << mime;
  // %u and %U are the places where the desktop puts the link; without one the program starts but
  // never sees it.
  EXPECT_TRUE(exec.ends_with(" %U") || exec.ends_with(" %u"))
      << "the link must reach the program: " << exec;
}

TEST(HostInputs, AnIconWhosePixelsDoNotFitIsRefused) {
  HostInputs in;
  // One byte short of the 4096 that 32 × 32 RGBA needs.
  in.window_icon = {32, 32, std::vector<std::uint8_t>(4095)};
  auto r = app_context(in);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "the window icon's pixels do not fill 32 × 32 RGBA");
}

}  // namespace
}  // namespace vorlin::config
