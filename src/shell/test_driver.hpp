// Test mode, active only when VORLIN_TEST_DRIVER names a JavaScript file: once the named
// window's page has loaded, the file runs there as the body of an async function; its
// result is printed to standard output as JSON and the process exits 0 (1 with the error
// on standard error when it throws). VORLIN_TEST_HELPER may name a second file, run the
// same way in every other window once its page has loaded (its result is ignored). Lets
// the window tests drive real pages.
#pragma once

#include "shell/shell.hpp"

#include <string>

namespace vorlin::shell {

// Installs the driver when the environment asks for it; returns whether it did.
bool attach_test_driver_from_environment(Shell& shell, const std::string& window_label);

}  // namespace vorlin::shell
