#include "syntax/arena.hpp"

#include <algorithm>
#include <cstring>

namespace vorlin {

namespace {

// The first block holds the trees of a short line; each further one is twice the last,
// up to a limit, so a long line takes few blocks and a short one wastes little.
constexpr std::size_t kFirstBlock = 192;
constexpr std::size_t kLargestStep = 64 * 1024;

}  // namespace

SyntaxArena::SyntaxArena(SyntaxArena&& other) noexcept
    : last_(std::exchange(other.last_, nullptr)),
      blocks_(std::exchange(other.blocks_, 0)),
      used_(std::exchange(other.used_, 0)),
      reserved_(std::exchange(other.reserved_, 0)),
      finalizers_(std::move(other.finalizers_)) {
  other.finalizers_.clear();
}

SyntaxArena& SyntaxArena::operator=(SyntaxArena&& other) noexcept {
  if (this != &other) {
    destroyAll(0);
    freeBlocks(0);
    last_ = std::exchange(other.last_, nullptr);
    blocks_ = std::exchange(other.blocks_, 0);
    used_ = std::exchange(other.used_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
    finalizers_ = std::move(other.finalizers_);
    other.finalizers_.clear();
  }
  return *this;
}

SyntaxArena::~SyntaxArena() {
  destroyAll(0);
  freeBlocks(0);
}

void* SyntaxArena::allocateInNewBlock(std::size_t bytes) {
  const std::size_t step = last_ ? std::min(last_->size * 2, kLargestStep) : kFirstBlock;
  const std::size_t size = std::max(step, bytes);
  // The header and the memory after it come from the heap at once, aligned for every type
  // made here; nothing is zeroed.
  auto* block = new (::operator new(sizeof(Block) + size)) Block{last_, size};
  last_ = block;
  ++blocks_;
  reserved_ += size;
  used_ = bytes;
  return block->data();
}

void SyntaxArena::reserveFirst(std::size_t bytes) {
  if (last_) return;
  last_ = new (::operator new(sizeof(Block) + bytes)) Block{nullptr, bytes};
  blocks_ = 1;
  used_ = 0;
  reserved_ = bytes;
}

void SyntaxArena::releaseIfUnused() {
  if (blocks_ == 1 && used_ == 0 && finalizers_.empty()) freeBlocks(0);
}

void SyntaxArena::freeBlocks(std::size_t down) {
  while (blocks_ > down) {
    Block* block = last_;
    last_ = block->previous;
    --blocks_;
    reserved_ -= block->size;
    ::operator delete(block);
  }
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
  freeBlocks(mark.block);
  used_ = mark.used;
}

}  // namespace vorlin
