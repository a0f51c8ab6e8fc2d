// Owning handles for what GLib hands out.
//
// GObjectPtr<T>: a GObject reference, shared by reference count. Each handle holds exactly
// one reference of its own: `adopt` takes over a reference the caller already owns (a
// "transfer full" return value), `retain` adds one to a borrowed pointer, a copy adds one,
// a move hands it over, and the handle gives its reference back when it goes away. So a
// copy is another owner of the same object, as with std::shared_ptr.
//
// GLibPtr<T>: memory and boxed values GLib allocates for the caller (strings, decoded
// bytes, errors, byte buffers): a unique, move-only owner that frees them once.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace vorlin::shell {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* p) {
    GObjectPtr r;
    r.p_ = p;
    return r;
  }
  static GObjectPtr retain(T* p) { return adopt(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  GObjectPtr(const GObjectPtr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

namespace detail {
struct GLibFree {
  void operator()(void* p) const { g_free(p); }
  void operator()(GError* e) const { g_error_free(e); }
  void operator()(GBytes* b) const { g_bytes_unref(b); }
  void operator()(GUri* u) const { g_uri_unref(u); }
};
}  // namespace detail

template <typename T>
using GLibPtr = std::unique_ptr<T, detail::GLibFree>;

// An error out-parameter that frees what the call left in it:
//   GErrorSlot error;  if (!g_file_set_contents(…, error.out())) return error.text("…");
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() { g_clear_error(&e_); }
  GError** out() {
    g_clear_error(&e_);
    return &e_;
  }
  explicit operator bool() const { return e_ != nullptr; }
  // The error's message, or `otherwise` when the call set none.
  std::string text(std::string otherwise) const { return e_ ? e_->message : std::move(otherwise); }

 private:
  GError* e_ = nullptr;
};

}  // namespace vorlin::shell
