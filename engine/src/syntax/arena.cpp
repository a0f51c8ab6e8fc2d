#include "syntax/arena.hpp"

#include <algorithm>
#include <cstring>

namespace vorlin {

namespace {

// The first block holds the trees of a short line; each further one is twice the last,
// up to a limit, so a long line takes few blocks and a short one wastes little.
constexpr std::size_t kFirstBlock = 256;
constexpr std::size_t kLargestStep = 64 * 1024;

}  // namespace

SyntaxArena& SyntaxArena::operator=(SyntaxArena&& other) noexcept {
  if (this != &other) {
    destroyAll(0);
    blocks_ = std::move(other.blocks_);
    used_ = std::exchange(other.used_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
    finalizers_ = std::move(other.finalizers_);
    other.blocks_.clear();
    other.finalizers_.clear();
  }
  return *this;
}

void* SyntaxArena::allocate(std::size_t bytes, std::size_t align) {
  if (!blocks_.empty()) {
    const std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (at + bytes <= blocks_.back().size) {
      used_ = at + bytes;
      return blocks_.back().data.get() + at;
    }
  }
  const std::size_t step =
      blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestStep);
  const std::size_t size = std::max(step, bytes);
  // The blocks come from the heap, aligned for every type made here; nothing is zeroed.
  blocks_.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[size]), size});
  reserved_ += size;
  used_ = bytes;
  return blocks_.back().data.get();
}

std::string_view SyntaxArena::text(std::string_view text) {
  if (text.empty()) return {};
  char* at = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

void SyntaxArena::destroyAll(std::size_t down) {
  while (finalizers_.size() > down) {
    const Finalizer f = finalizers_.back();
    finalizers_.pop_back();
    f.destroy(f.object);
  }
}

void SyntaxArena::rewind(const Mark& mark) {
  destroyAll(mark.finalizers);
  while (blocks_.size() > mark.block) {
    reserved_ -= blocks_.back().size;
    blocks_.pop_back();
  }
  used_ = mark.used;
}

}  // namespace vorlin
