// A secret store in memory for the keychain's tests: items by account, a failure to give
// per operation, and a record of the operations in the order they ran (from any thread).
#pragma once

#include "lib/keychain.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorlin::host::fakes {

// Operations of several stores in the order they ran, with the thread that ran each.
struct Journal {
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, std::string>> entries;
};

struct FakeStoreState {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> items;
  std::optional<std::string> fail_lookup, fail_store, fail_clear;
  std::chrono::milliseconds delay{0};  // each operation takes this long
  std::vector<std::string> ops;        // "<name> <op> <account>"
};

class FakeStore final : public SecretBackend {
 public:
  FakeStore(std::string name, std::shared_ptr<FakeStoreState> state,
            std::shared_ptr<Journal> journal = nullptr)
      : name_(std::move(name)), state_(std::move(state)), journal_(std::move(journal)) {}

  Result<std::optional<std::string>> lookup(std::string_view account) override {
    if (auto failed = begin("lookup", account, state_->fail_lookup)) return *failed;
    std::lock_guard lock(state_->mutex);
    auto it = state_->items.find(account);
    if (it == state_->items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Result<void> store(std::string_view account, std::string_view bytes) override {
    if (auto failed = begin("store", account, state_->fail_store)) return *failed;
    std::lock_guard lock(state_->mutex);
    state_->items[std::string(account)] = std::string(bytes);
    return {};
  }
  Result<void> clear(std::string_view account) override {
    if (auto failed = begin("clear", account, state_->fail_clear)) return *failed;
    std::lock_guard lock(state_->mutex);
    state_->items.erase(std::string(account));
    return {};
  }

 private:
  std::optional<Error> begin(const char* op, std::string_view account,
                             const std::optional<std::string>& failure) {
    const std::string entry = name_ + " " + op + " " + std::string(account);
    if (journal_) {
      std::lock_guard lock(journal_->mutex);
      journal_->entries.emplace_back(std::this_thread::get_id(), entry);
    }
    std::this_thread::sleep_for(state_->delay);
    std::lock_guard lock(state_->mutex);
    state_->ops.push_back(entry);
    if (failure) return Error{*failure};
    return std::nullopt;
  }

  std::string name_;
  std::shared_ptr<FakeStoreState> state_;
  std::shared_ptr<Journal> journal_;
};

// A keychain over a fake primary and a fake legacy store sharing one journal.
struct FakeKeychain {
  std::shared_ptr<FakeStoreState> primary = std::make_shared<FakeStoreState>();
  std::shared_ptr<FakeStoreState> legacy = std::make_shared<FakeStoreState>();
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

  std::shared_ptr<Keychain> make(std::function<void(std::string_view)> warn) const {
    return std::make_shared<Keychain>(std::make_unique<FakeStore>("primary", primary, journal),
                                      std::make_unique<FakeStore>("legacy", legacy, journal),
                                      std::move(warn));
  }
};

}  // namespace vorlin::host::fakes
