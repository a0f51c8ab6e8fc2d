// The one-shot channel between a system completion and the worker waiting for it.
#include "shell/one_shot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using vorlin::shell::kClosedChannel;
using Channel = vorlin::shell::OneShot<int>;

// What the sending side does, given the channel's one sender; runs on another thread
// unless `same_thread`.
struct Row {
  const char* name;
  // The sender comes as an optional by reference so that an action can destroy it with reset() at
  // a chosen moment.
  std::function<void(std::optional<Channel::Sender>& sender)> act;
  // When true, the action has finished before the wait begins.
  bool same_thread;
  std::optional<int> expect;  // none: the closed-channel error
};

TEST(OneShot, Table) {
  using Sender = std::optional<Channel::Sender>;
  const Row rows[] = {
      {"sent before the wait", [](Sender& s) { s->send(1); }, true, 1},
      {"sent before the wait, then every sender gone",
       [](Sender& s) {
         // The value must stay in the channel after its last sender has gone.
         s->send(2);
         s.reset();
       },
       true, 2},
      {"sent while the receiver waits",
       [](Sender& s) {
         // The pause gives the receiver time to block first. If it is late, the expected result is
         // still the same.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         s->send(3);
       },
       false, 3},
      {"the first delivery wins",
       [](Sender& s) {
         s->send(4);
         s->send(5);
       },
       false, 4},
      {"every sender gone unsent", [](Sender& s) { s.reset(); }, true, std::nullopt},
      {"every sender gone unsent while the receiver waits",
       [](Sender& s) {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         s.reset();
       },
       false, std::nullopt},
      {"a copy sends after the first copy has gone",
       [](Sender& s) {
         // The copy is made before the reset, so there is no moment without a sender and the
         // channel stays open.
         Channel::Sender copy = *s;
         s.reset();
         copy.send(6);
       },
       false, 6},
      {"one copy gone, the other still open",
       [](Sender& s) {
         Channel::Sender copy = *s;
         s.reset();
         // Time for a waiting receiver to give up wrongly when the first copy goes.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         copy.send(7);
       },
       false, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto [sender, receiver] = Channel::make();
    // Moved, not copied: a second live sender left in this scope would keep the channel open, and
    // the rows that drop every sender would wait for ever.
    std::optional<Channel::Sender> held(std::move(sender));
    std::thread other;
    if (row.same_thread)
      row.act(held);
    else
      other = std::thread([&] { row.act(held); });
    auto got = receiver.wait();
    // Joined before the assertions, since a failed ASSERT returns at once and destroying a
    // joinable thread ends the program. The thread also uses `held` and `row` by reference.
    if (other.joinable()) other.join();
    if (row.expect) {
      ASSERT_TRUE(got.ok()) << got.error().text;
      EXPECT_EQ(*got, *row.expect);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text, kClosedChannel);
    }
  }
}

TEST(OneShot, SendReportsWhetherItDelivered) {
  auto [sender, receiver] = Channel::make();
  EXPECT_TRUE(sender.send(1));
  // Refused although the first value has not been taken yet: one delivery is all the channel
  // accepts.
  EXPECT_FALSE(sender.send(2));
  EXPECT_EQ(*receiver.wait(), 1);
  // The value was taken: a second wait does not block, and nothing more is delivered.
  EXPECT_EQ(receiver.wait().error().text, kClosedChannel);
  EXPECT_FALSE(sender.send(3));
}

TEST(OneShot, SendingAfterTheReceiverHasGoneIsDropped) {
  auto [sender, receiver] = Channel::make();
  { Channel::Receiver gone = std::move(receiver); }
  // The receiver was moved into the inner scope and destroyed there, so nobody is left to take the
  // value.
  EXPECT_FALSE(sender.send(1));
}

TEST(OneShot, CarriesMoveOnlyValues) {
  auto [sender, receiver] = vorlin::shell::OneShot<std::unique_ptr<int>>::make();
  sender.send(std::make_unique<int>(9));
  auto got = receiver.wait();
  ASSERT_TRUE(got.ok());
  // The first star opens the result, the second follows the pointer it holds.
  EXPECT_EQ(**got, 9);
}

}  // namespace
