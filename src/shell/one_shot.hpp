// A channel for one value between a system completion and the worker waiting for it.
//
//   auto [sender, receiver] = OneShot<bool>::make();
//   run_on_main([sender] { start_check([sender](bool passed) { sender.send(passed); }); });
//   Result<bool> passed = receiver.wait();  // on a worker of the blocking pool
//
// The first delivery wins and later ones are dropped; a value sent before the wait is kept
// for it (also when every sender has gone since); when every copy of the sender has gone
// without sending, the wait ends with "receiving on a closed channel". (std::promise gets
// both wrong: a second set_value throws, and a promise dropped unset fails with its own
// broken-promise error.)
#pragma once

#include "common/result.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace vorlin::shell {

inline constexpr std::string_view kClosedChannel = "receiving on a closed channel";

template <class T>
class OneShot {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool delivered = false;  // a value was sent (it may have been taken by the wait since)
    bool closed = false;     // every sender has gone
    bool receiving = true;   // the receiver is still there
  };

  // Shared by every copy of one sender; closes the channel when the last copy goes.
  struct Token {
    std::shared_ptr<State> state;
    explicit Token(std::shared_ptr<State> s) : state(std::move(s)) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() {
      {
        std::lock_guard lock(state->mutex);
        state->closed = true;
      }
      state->changed.notify_all();
    }
  };

 public:
  // Copyable: a copy is another sender of the same channel.
  class Sender {
   public:
    // Delivers `value` unless one was delivered already or the receiver has gone; whether
    // this call delivered it. Safe from any thread.
    bool send(T value) const {
      State& s = *token_->state;
      {
        std::lock_guard lock(s.mutex);
        if (s.delivered || !s.receiving) return false;
        s.delivered = true;
        s.value.emplace(std::move(value));
      }
      s.changed.notify_all();
      return true;
    }

   private:
    friend class OneShot;
    explicit Sender(std::shared_ptr<Token> token) : token_(std::move(token)) {}
    std::shared_ptr<Token> token_;
  };

  // Move-only: the channel has one waiting end.
  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->receiving = false;
    }

    // Blocks until a value arrives or every sender has gone; no time limit. The value is
    // taken: a second wait answers the closed-channel error.
    Result<T> wait() {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait(lock, [this] { return state_->delivered || state_->closed; });
      if (!state_->value) return Error{std::string(kClosedChannel)};
      T value = std::move(*state_->value);
      state_->value.reset();
      return value;
    }

   private:
    friend class OneShot;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(std::make_shared<Token>(state)), Receiver(state)};
  }
};

}  // namespace vorlin::shell
