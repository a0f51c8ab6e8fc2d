// The C ABI of the WebAssembly module: what web/engine/module.ts calls.
//
// The JavaScript side keeps one handle per `Engine` and tells the module only which lines
// changed since its last call ("replace lines start..start+removed by these"), so a
// keystroke moves one line's text across, not the sheet. Results come back as one buffer
// (result_encoder.hpp). Rates objects live here under integer ids that the JavaScript side
// maps its `Rates` objects to, so that "the very same rates" keeps its meaning across the
// boundary.
//
// Small texts cross as UTF-8 fields joined by U+001E; an optional field is written with a
// leading '=' when present and as a lone '-' when absent.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helpers.hpp"
#include "options_codec.hpp"
#include "result_encoder.hpp"
#include "vorlin/engine.hpp"

using namespace vorlin;
using namespace vorlin::wasm;

namespace {

struct EngineSlot {
  std::unique_ptr<Engine> engine;
  std::vector<std::u16string> lines;
  std::vector<LineResultPtr> previous;
  // How the lines line up with the previous run's, made where the lines are replaced and
  // handed to the engine and to the encoder.
  LineChange change;
  bool replaced = false;
  ResultEncoder encoder;
};

std::unordered_map<std::int32_t, std::unique_ptr<EngineSlot>>& engines() {
  static std::unordered_map<std::int32_t, std::unique_ptr<EngineSlot>> table;
  return table;
}
std::unordered_map<std::int32_t, RatesPtr>& ratesTable() {
  static std::unordered_map<std::int32_t, RatesPtr> table;
  return table;
}
std::int32_t nextId = 1;

std::vector<unsigned char>& scratch() {
  static std::vector<unsigned char> buffer;
  return buffer;
}
std::string& out() {
  static std::string text;
  return text;
}

EngineSlot* slot(std::int32_t handle) {
  auto it = engines().find(handle);
  return it == engines().end() ? nullptr : it->second.get();
}

RatesPtr ratesById(std::int32_t id) {
  if (id <= 0) return nullptr;
  auto it = ratesTable().find(id);
  return it == ratesTable().end() ? nullptr : it->second;
}

std::int32_t registerRates(RatesPtr rates) {
  std::int32_t id = nextId++;
  ratesTable().emplace(id, std::move(rates));
  return id;
}

EngineOptions optionsFrom(std::string_view fields, double now, std::uint32_t units,
                          std::uint32_t numberFormat, std::int32_t ratesId) {
  FieldReader in(fields);
  EngineOptions options;
  options.currency = std::string(in.text());
  options.timeZone = std::string(in.text());
  options.me = in.optional();
  options.units = decodeUnits(units);
  options.numberFormat = decodeNumberFormat(numberFormat);
  options.now = now;
  options.rates = ratesById(ratesId);
  return options;
}

const char* finishOut() { return out().c_str(); }

}  // namespace

extern "C" {

// A buffer of at least `bytes` bytes that the caller fills before its next call.
EMSCRIPTEN_KEEPALIVE unsigned char* vorlin_scratch(std::uint32_t bytes) {
  if (scratch().size() < bytes) scratch().resize(bytes);
  return scratch().data();
}

EMSCRIPTEN_KEEPALIVE std::uint32_t vorlin_out_length() {
  return static_cast<std::uint32_t>(out().size());
}

// ---------------------------------------------------------------- engines

EMSCRIPTEN_KEEPALIVE std::int32_t vorlin_engine_new() {
  auto s = std::make_unique<EngineSlot>();
  s->engine = createEngine();
  std::int32_t id = nextId++;
  engines().emplace(id, std::move(s));
  return id;
}

EMSCRIPTEN_KEEPALIVE void vorlin_engine_delete(std::int32_t handle) { engines().erase(handle); }

// Replaces lines [start, start + removed) by `inserted` lines laid out in the scratch
// buffer as `inserted` 32-bit lengths followed by the UTF-16 code units of all of them.
EMSCRIPTEN_KEEPALIVE std::int32_t vorlin_engine_replace(std::int32_t handle, std::uint32_t start,
                                                        std::uint32_t removed,
                                                        std::uint32_t inserted) {
  EngineSlot* s = slot(handle);
  if (!s || start > s->lines.size() || removed > s->lines.size() - start) return 0;
  const unsigned char* data = scratch().data();
  std::vector<std::u16string> fresh(inserted);
  std::size_t at = inserted * 4;
  for (std::uint32_t k = 0; k < inserted; ++k) {
    std::uint32_t length;
    std::memcpy(&length, data + k * 4, 4);
    fresh[k].resize(length);
    std::memcpy(fresh[k].data(), data + at, length * 2);
    at += length * 2;
  }
  std::size_t oldCount = s->lines.size();
  s->lines.erase(s->lines.begin() + start, s->lines.begin() + start + removed);
  s->lines.insert(s->lines.begin() + start, std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
  if (s->replaced || oldCount != s->previous.size()) {
    // A second replacement before one evaluation: line up nothing rather than guess.
    s->change = LineChange::all(s->previous.size(), s->lines.size());
  } else {
    s->change = LineChange{start, removed, inserted, oldCount - start - removed};
  }
  s->replaced = true;
  return 1;
}

// Evaluates the engine's lines. `fields`: currency, time zone and the optional "me" in the
// scratch buffer. Gives the address of the result buffer; its length in words is
// `vorlin_result_words`.
std::uint32_t lastResultWords = 0;
EMSCRIPTEN_KEEPALIVE const std::uint32_t* vorlin_engine_evaluate(std::int32_t handle,
                                                                 std::uint32_t fieldsLength,
                                                                 double now, std::uint32_t units,
                                                                 std::uint32_t numberFormat,
                                                                 std::int32_t ratesId) {
  EngineSlot* s = slot(handle);
  if (!s) return nullptr;
  EngineOptions options =
      optionsFrom(std::string_view(reinterpret_cast<const char*>(scratch().data()), fieldsLength),
                  now, units, numberFormat, ratesId);
  // The lines outside the replaced stretch are the ones the engine saw the last time.
  if (!s->replaced) s->change = LineChange::none(s->lines.size());
  SheetResult result = s->engine->evaluate(s->lines, options, s->change);
  const std::vector<std::uint32_t>& buffer = s->encoder.encode(result, s->previous, s->change);
  s->previous = std::move(result.lines);
  s->change = LineChange::none(s->previous.size());
  s->replaced = false;
  lastResultWords = static_cast<std::uint32_t>(buffer.size());
  return buffer.data();
}

EMSCRIPTEN_KEEPALIVE std::uint32_t vorlin_result_words() { return lastResultWords; }

// ---------------------------------------------------------------- rates

// `fields`: the base code then every listed code, in the scratch buffer; their numbers at
// `values`. Gives the new id.
EMSCRIPTEN_KEEPALIVE std::int32_t vorlin_rates_new(std::uint32_t fieldsLength, const double* values,
                                                   std::uint32_t count, std::int32_t hasFetchedAt,
                                                   double fetchedAt) {
  FieldReader in(std::string_view(reinterpret_cast<const char*>(scratch().data()), fieldsLength));
  auto rates = std::make_shared<Rates>();
  rates->base = std::string(in.text());
  for (std::uint32_t k = 0; k < count; ++k) rates->rates[std::string(in.text())] = values[k];
  if (hasFetchedAt) rates->fetchedAt = fetchedAt;
  return registerRates(std::move(rates));
}

EMSCRIPTEN_KEEPALIVE void vorlin_rates_release(std::int32_t id) { ratesTable().erase(id); }

EMSCRIPTEN_KEEPALIVE std::uint32_t vorlin_rates_live() {
  return static_cast<std::uint32_t>(ratesTable().size());
}

// The rates of `id` as fields: base, then code and number text pairs (shortest round trip).
EMSCRIPTEN_KEEPALIVE const char* vorlin_rates_describe(std::int32_t id) {
  out().clear();
  RatesPtr rates = ratesById(id);
  if (!rates) return finishOut();
  FieldWriter w(out());
  w.text(rates->base);
  for (const auto& [code, value] : rates->rates) {
    w.text(code);
    w.number(value);
  }
  return finishOut();
}

// ---------------------------------------------------------------- helpers of the screens

EMSCRIPTEN_KEEPALIVE const char* vorlin_helper(std::uint32_t op, std::uint32_t fieldsLength) {
  out().clear();
  FieldReader in(std::string_view(reinterpret_cast<const char*>(scratch().data()), fieldsLength));
  FieldWriter w(out());
  runHelper(
      op, in, w, [](RatesPtr r) { return registerRates(std::move(r)); }, ratesById);
  return finishOut();
}

// ---------------------------------------------------------------- test-only

// A defect on purpose: the face must turn it into an Error and start a fresh module.
EMSCRIPTEN_KEEPALIVE void vorlin_test_defect() { __builtin_trap(); }

}  // extern "C"
