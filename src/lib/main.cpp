/*
 * Starts the program by handing control to run_app.
 */
#include "lib/app.hpp"

int main() { vorlin::host::run_app(); }
