/*
 * Checks dimensions as six exponents in a fixed order: length, mass, time, temperature, data and
 * angle. Multiplying quantities adds their exponents, dividing subtracts them and a power scales
 * them, so the tests build dimensions this way and compare them with the named ones or with their
 * text.
 */
#include "values/dimension.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace vorlin {
namespace {

using namespace dimensions;

TEST(Dimension, NamedDimensionsHaveTheirExponents) {
  struct Row {
    Dimension dim;
    std::array<double, 6> e;
  };
  const Row rows[] = {
      {NONE, {0, 0, 0, 0, 0, 0}},   {L, {1, 0, 0, 0, 0, 0}},     {L2, {2, 0, 0, 0, 0, 0}},
      {L3, {3, 0, 0, 0, 0, 0}},     {M, {0, 1, 0, 0, 0, 0}},     {T, {0, 0, 1, 0, 0, 0}},
      {TEMP, {0, 0, 0, 1, 0, 0}},   {D, {0, 0, 0, 0, 1, 0}},     {A, {0, 0, 0, 0, 0, 1}},
      {SPEED, {1, 0, -1, 0, 0, 0}}, {RATE, {0, 0, -1, 0, 1, 0}}, {PACE, {-1, 0, 1, 0, 0, 0}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.dim.e, row.e) << formatDimension(row.dim);
  // Indexing by base dimension must agree with the array order checked above.
  EXPECT_EQ(L[BaseDimension::Length], 1);
  EXPECT_EQ(RATE[BaseDimension::Data], 1);
}

TEST(Dimension, Arithmetic) {
  // The third argument is the factor on the second dimension, 1 to multiply and −1 to divide:
  // length 1 and time 0 − 1 give speed.
  EXPECT_EQ(addDimensions(L, T, -1), SPEED);
  EXPECT_EQ(addDimensions(T, L, -1), PACE);
  EXPECT_EQ(addDimensions(L, L2, 1), L3);
  EXPECT_EQ(addDimensions(SPEED, SPEED, -1), NONE);
  EXPECT_EQ(addDimensions(D, T, -1), RATE);
  EXPECT_EQ(scaleDimension(L, 3), L3);
  EXPECT_EQ(scaleDimension(SPEED, -1), PACE);
  EXPECT_EQ(scaleDimension(L2, 0.5), L);
  EXPECT_EQ(scaleDimension(L, 0), NONE);

  EXPECT_TRUE(sameDimension(addDimensions(L, NONE, 1), L));
  EXPECT_FALSE(sameDimension(L, L2));
  EXPECT_FALSE(sameDimension(SPEED, PACE));
  EXPECT_TRUE(isDimensionless(NONE));
  EXPECT_TRUE(isDimensionless(scaleDimension(M, 0)));
  EXPECT_FALSE(isDimensionless(A));
  EXPECT_FALSE(isDimensionless(TEMP));

  // A root of a length leaves half an exponent; callers reject it.
  EXPECT_TRUE(hasWholeExponents(scaleDimension(L2, 0.5)));
  EXPECT_FALSE(hasWholeExponents(scaleDimension(L, 0.5)));
  // Infinity and NaN have to be refused as well, while 1e300 passes below: a double that large has
  // no fractional part.
  EXPECT_FALSE(hasWholeExponents(scaleDimension(L, std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(hasWholeExponents(scaleDimension(L, std::nan(""))));
  EXPECT_TRUE(hasWholeExponents(scaleDimension(L, 1e300)));
}

TEST(Dimension, FormatDimension) {
  struct Row {
    Dimension dim;
    const char* text;
  };
  // Positive exponents come first and negative ones follow a single slash without their sign, with
  // "1" on top when nothing is positive. All that follows the slash is divided by, so "1/m·kg" has
  // both units below. An exponent of 1 is left out, 2 and 3 are superscripts and others use ^. The
  // last row needs every digit of a large exponent, not a rounded 1.23457e+08.
  const Row rows[] = {
      {NONE, "1"},
      {L, "m"},
      {L2, "m²"},
      {L3, "m³"},
      {scaleDimension(L, 4), "m^4"},
      {makeDimension(1, 1, -2, 0, 0, 0), "m·kg/s²"},
      {makeDimension(0, 0, -1, 0, 0, 0), "1/s"},
      {PACE, "s/m"},
      {RATE, "bit/s"},
      {SPEED, "m/s"},
      {makeDimension(2, 0, -3, 0, 0, 0), "m²/s³"},
      {makeDimension(-1, -1, 0, 0, 0, 0), "1/m·kg"},
      {makeDimension(0, 0, 0, 1, 0, 1), "K·rad"},
      {makeDimension(-4, 0, 0, 0, 0, 0), "1/m^4"},
      {makeDimension(0, 0, 0, 0, 3, -12), "bit³/rad^12"},
      {makeDimension(1, 2, 3, 4, 5, 6), "m·kg²·s³·K^4·bit^5·rad^6"},
      {makeDimension(0.5, 0, 0, 0, 0, 0), "m^0.5"},
      {makeDimension(0, 0, -2.25, 0, 0, 0), "1/s^2.25"},
      {makeDimension(123456789, 0, 0, 0, 0, 0), "m^123456789"},
  };
  for (const Row& row : rows) EXPECT_EQ(formatDimension(row.dim), row.text);
}

}  // namespace
}  // namespace vorlin
