// How small values cross the module's C ABI: texts as UTF-8 fields joined by U+001E (an
// optional one written "=text" when present and "-" when absent), a `UnitsPreference` as
// one integer, a `NumberFormat` as its index. web/engine/module.ts writes and reads the
// same forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorlin/numtext.hpp"
#include "vorlin/records.hpp"

namespace vorlin::wasm {

inline constexpr char kFieldSeparator = '\x1e';

class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  bool done() const { return ended_; }

  std::string_view text() {
    if (ended_) return {};
    std::size_t at = rest_.find(kFieldSeparator);
    std::string_view field = rest_.substr(0, at);
    if (at == std::string_view::npos) {
      ended_ = true;
      rest_ = {};
    } else {
      rest_.remove_prefix(at + 1);
    }
    return field;
  }

  std::optional<std::string> optional() {
    std::string_view field = text();
    if (field.empty() || field[0] != '=') return std::nullopt;
    return std::string(field.substr(1));
  }

  std::optional<double> number() {
    std::optional<std::string> field = optional();
    if (!field) return std::nullopt;
    return parseDecimal(std::string_view(*field));
  }

 private:
  std::string_view rest_;
  bool ended_ = false;
};

class FieldWriter {
 public:
  explicit FieldWriter(std::string& out) : out_(out) {}

  void text(std::string_view field) {
    if (!first_) out_ += kFieldSeparator;
    first_ = false;
    out_ += field;
  }
  void optional(const std::optional<std::string>& field) {
    if (field) {
      text("=" + *field);
    } else {
      text("-");
    }
  }
  void number(double v) { text(numberToText(v)); }
  void integer(long long v) { text(std::to_string(v)); }

 private:
  std::string& out_;
  bool first_ = true;
};

// Bit k (in the order of kAllUnitKinds) set: that kind is imperial; bit 5 set: one system
// for every kind (written "metric" or "imperial").
inline constexpr std::uint32_t kUnitsUniform = 1u << 5;

inline UnitsPreference decodeUnits(std::uint32_t code) {
  auto sys = [&](int bit) {
    return (code >> bit) & 1u ? UnitSystem::Imperial : UnitSystem::Metric;
  };
  if (code & kUnitsUniform) return UnitsPreference(sys(0));
  UnitsPreference::PerKind p;
  p.distance = sys(0);
  p.length = sys(1);
  p.weight = sys(2);
  p.volume = sys(3);
  p.temperature = sys(4);
  return UnitsPreference(p);
}

inline std::uint32_t encodeUnits(const UnitsPreference& units) {
  if (units.isUniform())
    return kUnitsUniform | (units.uniform() == UnitSystem::Imperial ? 0x1fu : 0u);
  std::uint32_t code = 0;
  int bit = 0;
  for (UnitKind k : kAllUnitKinds) {
    if (units.systemFor(k) == UnitSystem::Imperial) code |= 1u << bit;
    ++bit;
  }
  return code;
}

inline NumberFormat decodeNumberFormat(std::uint32_t index) {
  switch (index) {
    case 1: return NumberFormat::DotComma;
    case 2: return NumberFormat::SpaceComma;
    default: return NumberFormat::CommaDot;
  }
}

}  // namespace vorlin::wasm
