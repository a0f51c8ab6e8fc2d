// The memory of one parsed line: its syntax trees, the lists and texts they hold, carved
// one after another out of a few blocks and given back all at once with the line.
//
// What is made here never moves (moving the arena moves only its block list), so nodes
// point at each other and at their texts directly. Objects with a destructor of their own
// (a zone's name) are destroyed with the arena, in reverse order of making.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorlin {

class SyntaxArena {
 public:
  SyntaxArena() = default;
  SyntaxArena(SyntaxArena&& other) noexcept;
  SyntaxArena& operator=(SyntaxArena&& other) noexcept;
  SyntaxArena(const SyntaxArena&) = delete;
  SyntaxArena& operator=(const SyntaxArena&) = delete;
  ~SyntaxArena();

  // A new T, made from `args`.
  template <class T, class... Args>
  T* make(Args&&... args) {
    T* object = new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>)
      finalizers_.push_back({object, [](void* p) { static_cast<T*>(p)->~T(); }});
    return object;
  }

  // A copy of `items` (plain data only).
  template <class T>
  std::span<const T> copy(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (items.empty()) return {};
    T* at = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::uninitialized_copy(items.begin(), items.end(), at);
    return {at, items.size()};
  }
  template <class T>
  std::span<const T> copy(const std::vector<T>& items) {
    return copy(std::span<const T>(items));
  }

  // A copy of `text`.
  std::string_view text(std::string_view text);

  // What has been made so far: `rewind` gives back everything made after it (a reading
  // that failed leaves nothing behind).
  struct Mark {
    std::size_t block = 0;
    std::size_t used = 0;
    std::size_t finalizers = 0;
  };
  Mark mark() const { return {blocks_, used_, finalizers_.size()}; }
  void rewind(const Mark& mark);

  // The bytes taken from the heap.
  std::size_t reserved() const { return reserved_; }
  // Before anything is made: takes the first block at `bytes` instead of the usual size,
  // for a caller that can tell how much it is about to make.
  void reserveFirst(std::size_t bytes);
  // Gives the first block back when nothing was made in it after all.
  void releaseIfUnused();

 private:
  // Carves from the last block while it has room (the common case, kept inline), else
  // from a new block.
  void* allocate(std::size_t bytes, std::size_t align) {
    if (last_) {
      const std::size_t at = (used_ + align - 1) & ~(align - 1);
      if (at + bytes <= last_->size) {
        used_ = at + bytes;
        return last_->data() + at;
      }
    }
    return allocateInNewBlock(bytes);
  }
  void* allocateInNewBlock(std::size_t bytes);
  void destroyAll(std::size_t down);
  void freeBlocks(std::size_t down);

  struct Finalizer {
    void* object;
    void (*destroy)(void*);
  };
  // Each block begins with this header, its memory after it; the blocks form a list from
  // the newest back, so that a parsed line's arena costs one allocation, not two.
  struct alignas(std::max_align_t) Block {
    Block* previous = nullptr;
    std::size_t size = 0;  // of the memory after the header
    std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
  };
  Block* last_ = nullptr;
  std::size_t blocks_ = 0;
  std::size_t used_ = 0;  // in the last block
  std::size_t reserved_ = 0;
  std::vector<Finalizer> finalizers_;
};

}  // namespace vorlin
