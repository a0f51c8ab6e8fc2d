#include "vorlin/functions.hpp"

#include <gtest/gtest.h>

#include "eval_test_support.hpp"

namespace vorlin {
namespace {

TEST(FunctionCases, CaseFile) { testing::runCaseFile("functions_cases.txt"); }

}  // namespace
}  // namespace vorlin
