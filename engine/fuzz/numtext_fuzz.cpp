// Number text under random input: the shortest text of any double must read back as the
// very same double, so must its exact expansion and its 17-digit form, and reading any
// text must neither crash nor fail in any other way than "not a number".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "testing.hpp"
#include "vorlin/numtext.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void roundTrip(double v) {
  std::string text = vorlin::numberToText(v);
  if (!std::isfinite(v)) return;
  std::optional<double> back = vorlin::parseDecimal(text);
  check(back.has_value());
  std::uint64_t a, b;
  std::memcpy(&a, &v, 8);
  std::memcpy(&b, &*back, 8);
  check(v == 0 ? *back == 0 : a == b);

  // 17 significant digits always identify a double.
  std::string p17 = vorlin::toPrecisionText(v, 17);
  std::optional<double> back17 = vorlin::parseDecimal(p17);
  check(back17.has_value() && (*back17 == v));

  // The exact expansion, written out in full, reads back as the same double; rounding it
  // to the shortest length keeps that length.
  vorlin::DecimalDigits exact = vorlin::exactDigits(v);
  std::string full =
      (exact.negative ? "-0." : "0.") + exact.digits + "e" + std::to_string(exact.point);
  std::optional<double> backExact = vorlin::parseDecimal(full);
  check(backExact.has_value() && *backExact == v);
  if (v != 0) {
    int len = static_cast<int>(vorlin::shortestDigits(v).digits.size());
    check(vorlin::roundToSignificant(v, len).digits.size() == static_cast<std::size_t>(len));
  }
  if (std::fabs(v) < 1e21) (void)vorlin::toFixedText(v, static_cast<int>(a % 21));
  (void)vorlin::toExponentialText(v, static_cast<int>(a % 25));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 8) {
    double v;
    std::memcpy(&v, data, 8);
    roundTrip(v);
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<double> v = vorlin::parseDecimal(text)) roundTrip(*v);
  std::u16string wide(text.begin(), text.end());
  (void)vorlin::parseDecimal(std::u16string_view(wide));
  return 0;
}
