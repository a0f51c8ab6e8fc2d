// Compiled on its own with engine/include alone on the include path (the CTest case
// engine-public-headers): every header a caller uses, and nothing of the engine's inside.
#include "vorlin/currency.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/error.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/preferences.hpp"
#include "vorlin/records.hpp"
#include "vorlin/unicode.hpp"

#if __has_include("syntax/grammar.hpp") ||                                \
                  __has_include(                                          \
                      "text/tokenizer.hpp") ||                            \
                      __has_include(                                      \
                          "syntax/node.hpp") ||                           \
                          __has_include(                                  \
                              "sheet/sheet_run.hpp") ||                   \
                              __has_include(                              \
                                  "vorlin/grammar.hpp") ||                \
                                  __has_include(                          \
                                      "vorlin/tokenizer.hpp") ||          \
                                      __has_include("vorlin/node.hpp") || \
                                                    __has_include("vorlin/sheet_run.hpp")
#error "an inner header of the engine is reachable from its public include path"
#endif

// A caller's smallest use of the engine: creating one, taking default options and evaluating a
// sheet must compile from the public headers alone. The #error above stops the build sooner if an
// inner header can be found.
int main() {
  auto engine = vorlin::createEngine();
  vorlin::EngineOptions options;
  // One line of input should give one result line, so the exit code is 1 - 1 = 0. No lines would
  // give -1, a failure too. The cast comes before the subtraction because size() is unsigned and
  // would wrap at zero.
  return static_cast<int>(engine->evaluate(u"1 + 1", options).lines.size()) - 1;
}
