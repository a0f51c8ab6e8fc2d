// The keychain's algorithm over fake primary and legacy stores: reads with the move out of
// the legacy store, writes, deletes, UTF-8, and the one lock over all of them.
#include "lib/keychain.hpp"

#include "fake_secret_store.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace vorlin::host;

// The base class is built first, so the shared stores exist when make runs. The warning callback
// captures this object's address, so a Rig must stay where it was built and not be copied or
// moved. Being declared before the keychain, warnings is ready before any callback could use it.
struct Rig : fakes::FakeKeychain {
  std::vector<std::string> warnings;
  std::shared_ptr<Keychain> made =
      make([this](std::string_view line) { warnings.emplace_back(line); });
  Keychain& keychain = *made;

  // Reads the journal without its mutex, so call it only when no other thread is using the stores.
  std::vector<std::string> ops() const {
    std::vector<std::string> all;
    for (const auto& [thread, op] : journal->entries) all.push_back(op);
    return all;
  }
};

using Ops = std::vector<std::string>;

TEST(Keychain, NothingStoredReadsNullAndClearsWithoutError) {
  Rig r;
  for (std::string_view account : {kSessionAccount, kLockPinAccount}) {
    auto got = r.keychain.get(account);
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got->has_value());
    EXPECT_TRUE(r.keychain.remove(account).ok());
  }
  EXPECT_TRUE(r.warnings.empty());
}

TEST(Keychain, ALegacyItemMovesOnTheFirstReadAndIsThenReadFromThePrimaryStore) {
  Rig r;
  r.legacy->items["session"] = "old-token";
  auto first = r.keychain.get(kSessionAccount);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->value_or("<none>"), "old-token");
  EXPECT_EQ(r.primary->items["session"], "old-token");
  EXPECT_FALSE(r.legacy->items.contains("session"));
  // The order protects the item: the primary copy is written before the legacy one is cleared, so
  // a failure between the two steps leaves at least one copy.
  EXPECT_EQ(r.ops(), (Ops{"primary lookup session", "legacy lookup session",
                          "primary store session", "legacy clear session"}));

  // Emptied so that the next comparison covers the second read alone, which should stop after one
  // primary lookup.
  r.journal->entries.clear();
  auto second = r.keychain.get(kSessionAccount);
  EXPECT_EQ(second->value_or("<none>"), "old-token");
  EXPECT_EQ(r.ops(), (Ops{"primary lookup session"}));
  EXPECT_TRUE(r.warnings.empty());
}

TEST(Keychain, ARefusedMoveWarnsOncePerReadAndStillAnswers) {
  Rig r;
  r.legacy->items["lock-pin"] = "{\"v\":1}";
  r.primary->fail_store = "Cannot create an item in a locked collection";
  // A refused move isn't remembered. Each read finds the item in the legacy store again, retries
  // the move and adds one warning, so the count equals the read number.
  for (int read = 1; read <= 3; ++read) {
    auto got = r.keychain.get(kLockPinAccount);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->value_or("<none>"), "{\"v\":1}");
    ASSERT_EQ(r.warnings.size(), static_cast<std::size_t>(read));
  }
  // The same line for both accounts.
  EXPECT_EQ(r.warnings.back(),
            "vorlin: the token didn't move to the data protection keychain: Cannot create an "
            "item in a locked collection");
  EXPECT_EQ(r.legacy->items["lock-pin"], "{\"v\":1}");  // left in place
  EXPECT_FALSE(r.primary->items.contains("lock-pin"));
}

// By then the primary store holds the value, so a clean-up that fails is neither an error nor
// worth a warning, unlike a refused move.
TEST(Keychain, AFailingLegacyCleanUpAfterTheMoveStillAnswers) {
  Rig r;
  r.legacy->items["session"] = "tok";
  r.legacy->fail_clear = "no";
  auto got = r.keychain.get(kSessionAccount);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->value_or("<none>"), "tok");
  EXPECT_TRUE(r.warnings.empty());
}

// A failed lookup must not look like "nothing stored". A primary failure ends the read before the
// legacy store is asked, and a legacy failure is returned as well.
TEST(Keychain, LookupFailuresFailTheRead) {
  {
    Rig r;
    r.primary->fail_lookup =
        "The name org.freedesktop.secrets was not provided by any .service files";
    auto got = r.keychain.get(kSessionAccount);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text, *r.primary->fail_lookup);
    EXPECT_EQ(r.ops(), (Ops{"primary lookup session"}));
  }
  {
    Rig r;
    r.legacy->fail_lookup = "locked";
    auto got = r.keychain.get(kSessionAccount);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text, "locked");
  }
}

TEST(Keychain, WriteReplacesThePrimaryItemAndLeavesTheLegacyStoreAlone) {
  Rig r;
  r.legacy->items["session"] = "legacy";
  ASSERT_TRUE(r.keychain.set(kSessionAccount, "one").ok());
  ASSERT_TRUE(r.keychain.set(kSessionAccount, "two").ok());
  EXPECT_EQ(r.keychain.get(kSessionAccount)->value_or("<none>"), "two");
  EXPECT_EQ(r.legacy->items["session"], "legacy");
  // Writes never look at the legacy store, and the read stops at the primary hit, so the older
  // legacy value can't come back.
  EXPECT_EQ(r.ops(),
            (Ops{"primary store session", "primary store session", "primary lookup session"}));

  r.primary->fail_store = "denied";
  auto refused = r.keychain.set(kSessionAccount, "three");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "denied");
}

TEST(Keychain, TheEmptyTextRoundTripsAsEmptyNotNull) {
  Rig r;
  ASSERT_TRUE(r.keychain.set(kLockPinAccount, "").ok());
  auto got = r.keychain.get(kLockPinAccount);
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(got->has_value());
  // The first star opens the result and the second opens the optional inside it; both are checked
  // above.
  EXPECT_EQ(**got, "");
}

TEST(Keychain, BytesThatAreNotUtf8ReadAsNullAndStay) {
  // The flag says whether a read returns the text. The NUL case passes its length, since a plain
  // literal would end after "a".
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"\xe2\x80\x9cquoted\xe2\x80\x9d", true},
      {std::string("a\0b", 3), true},  // NUL is a character
      {"\xff\xfe", false},
      {"\xe2\x80", false},  // cut short
      {"\xc0\xaf", false},  // overlong
  };
  for (const auto& [bytes, text] : cases) {
    // With legacy true the bytes start in the old store and must still end up in the primary one.
    // Bad UTF-8 therefore changes only the answer and doesn't stop the move.
    for (bool legacy : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + (legacy ? " (legacy)" : ""));
      Rig r;
      (legacy ? r.legacy : r.primary)->items["lock-pin"] = bytes;
      auto got = r.keychain.get(kLockPinAccount);
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(got->has_value(), text);
      if (text) EXPECT_EQ(**got, bytes);
      // The bytes stay (after the move, in the primary store).
      EXPECT_EQ(r.primary->items["lock-pin"], bytes);
    }
  }
}

TEST(Keychain, DeleteRemovesBothItems) {
  Rig r;
  r.primary->items["session"] = "new";
  r.legacy->items["session"] = "old";
  ASSERT_TRUE(r.keychain.remove(kSessionAccount).ok());
  EXPECT_TRUE(r.primary->items.empty());
  EXPECT_TRUE(r.legacy->items.empty());
  ASSERT_TRUE(r.keychain.remove(kSessionAccount).ok());  // twice is fine
}

// The primary store is cleared first, and its failure ends the delete, so the legacy item
// survives. With that failure lifted, a legacy failure is reported too, whereas a read ignores it.
TEST(Keychain, AFailingPrimaryDeleteLeavesTheLegacyItem) {
  Rig r;
  r.primary->items["session"] = "new";
  r.legacy->items["session"] = "old";
  r.primary->fail_clear = "Object does not exist at path";
  auto removed = r.keychain.remove(kSessionAccount);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().text, "Object does not exist at path");
  EXPECT_EQ(r.legacy->items["session"], "old");
  EXPECT_EQ(r.ops(), (Ops{"primary clear session"}));

  r.primary->fail_clear.reset();
  r.legacy->fail_clear = "legacy refused";
  EXPECT_EQ(r.keychain.remove(kSessionAccount).error().text, "legacy refused");
}

TEST(Keychain, AReadRacingAClearNeverInterleaves) {
  // Each operation takes a little while, so unlocked calls would overlap; under the lock
  // every call's operations stay together, whichever comes first.
  for (int round = 0; round < 20; ++round) {
    Rig r;
    r.primary->delay = r.legacy->delay = std::chrono::milliseconds(1);
    r.legacy->items["session"] = "old";
    std::optional<std::string> read;
    std::thread reader([&] { read = r.keychain.get(kSessionAccount).value(); });
    std::thread clearer([&] { EXPECT_TRUE(r.keychain.remove(kSessionAccount).ok()); });
    reader.join();
    clearer.join();

    const auto& entries = r.journal->entries;
    // Counts neighbouring entries that ran on different threads. Two calls that each stay in one
    // piece give exactly one change; an overlap gives more.
    std::size_t switches = 0;
    for (std::size_t i = 1; i < entries.size(); ++i)
      switches += entries[i].first != entries[i - 1].first;
    EXPECT_EQ(switches, 1u) << "round " << round;
    // If the read wins, it does four operations (two lookups, a store, a clear) and the delete
    // adds two clears, which makes six. If the delete wins, its two clears are followed by two
    // lookups that find nothing, which makes four.
    const bool read_first = r.ops().front() == "primary lookup session" && r.ops().size() == 6;
    if (read_first) {
      EXPECT_EQ(read.value_or("<none>"), "old");
    } else {
      EXPECT_FALSE(read.has_value());
    }
    // Both orders end empty: a delete that comes second also removes the copy that the read has
    // just moved.
    EXPECT_TRUE(r.primary->items.empty() && r.legacy->items.empty());
  }
}

}  // namespace
