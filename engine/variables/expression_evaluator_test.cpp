#include "engine/variables/expression_evaluator.h"

#include <gtest/gtest.h>

#include "engine/engine_errors.h"

namespace engine {
namespace {

struct Case {
  const char* expression;
  const char* result;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.expression << " -> " << c.result; }

class EvaluateExpressionTable : public ::testing::TestWithParam<Case> {};

TEST_P(EvaluateExpressionTable, GivesExpectedResult) {
  EXPECT_EQ(EvaluateExpression(GetParam().expression), GetParam().result) << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(
    Comparisons, EvaluateExpressionTable,
    ::testing::Values(Case{R"("10" > "9")", "TRUE"},     // both integers
                      Case{R"("10" > "9a")", "FALSE"},   // texts: '1' sorts before '9'
                      Case{R"("-5" < "3")", "TRUE"}, Case{R"("+5" = "5")", "TRUE"},
                      Case{R"("007" = "7")", "TRUE"}, Case{R"("abc" = "ABC")", "FALSE"},
                      Case{R"("ab" < "abc")", "TRUE"}, Case{R"("a" == "a")", "ERROR"},
                      Case{R"("a" <> "b")", "TRUE"}, Case{R"("b" >= "b")", "TRUE"},
                      Case{R"("a" <= "b")", "TRUE"},
                      Case{"\"\xE9\" > \"z\"", "TRUE"},  // bytes compare unsigned
                      Case{R"("1.5" < "1.6")", "TRUE"},  // not integers: text order
                      Case{R"("" = "")", "TRUE"}));

INSTANTIATE_TEST_SUITE_P(
    Chains, EvaluateExpressionTable,
    ::testing::Values(Case{R"("1"="1" or "1"="2" and "1"="2")", "FALSE"},    // strictly left to right
                      Case{R"("1"="1" or ("1"="2" and "1"="2"))", "TRUE"},   // parentheses group
                      Case{R"("1"="1" AND "1"="1")", "ERROR"},               // connectors are lower case
                      Case{R"(("1"="1") and("1"="1"))", "ERROR"},            // connector glued to "("
                      Case{R"("1"="1"and"1"="1")", "TRUE"},                  // a quote ends the word
                      Case{R"(("1"="1")))", "ERROR"},                        // surplus ")"
                      Case{R"((("1"="1"))", "ERROR"},                        // missing ")"
                      Case{R"(   "1"   =   "1"   )", "TRUE"},                // blanks between tokens
                      Case{"\"1\"\t=\"1\"", "ERROR"},                        // a tab is not a blank
                      Case{R"("a""b" = "a""b" and "x" = "x")", "TRUE"},      // doubled quote inside
                      Case{R"("a""b" = "a")", "FALSE"},
                      Case{R"("abc)", "ERROR"},                              // no closing quote
                      Case{R"("a" =)", "ERROR"},                             // missing operand
                      Case{R"("a" "b")", "ERROR"},                           // missing operator
                      Case{"", "ERROR"}, Case{"   ", "ERROR"},               // empty expression
                      Case{R"(x = "1")", "ERROR"}));

TEST(EvaluateExpression, OperandWithQuoteFromAVariableEndsEarly) {
  // What the quoted expansion makes of a value holding a quote: the operand ends at that quote.
  EXPECT_EQ(EvaluateExpression(R"("say "hi"" = "x")"), "ERROR");
}

TEST(EvaluateExpression, IntegerOutOfRangeRaisesConversionError) {
  EXPECT_THROW(EvaluateExpression(R"("12345678901" = "1")"), EConvertError);
  EXPECT_EQ(EvaluateExpression(R"("2147483647" > "-2147483648")"), "TRUE");
  EXPECT_THROW(EvaluateExpression(R"("2147483648" > "1")"), EConvertError);
}

TEST(IsInteger, Table) {
  for (const char* yes : {"0", "7", "+5", "-5", "007", "-0"}) EXPECT_TRUE(IsInteger(yes)) << yes;
  for (const char* no : {"", "+", "-", "1.5", " 1", "1 ", "1a", "+-1", "--1"}) EXPECT_FALSE(IsInteger(no)) << no;
}

TEST(CheckExpressionSyntax, DollarsBecomeQuotes) {
  EXPECT_TRUE(CheckExpressionSyntax(R"($AGE$ > "17")"));
  EXPECT_TRUE(CheckExpressionSyntax(R"($A$ = $B$ and ($C$ <> "x" or $D$ = ""))"));
  EXPECT_FALSE(CheckExpressionSyntax(""));
  EXPECT_FALSE(CheckExpressionSyntax(R"($AGE$ >)"));
  // A literal dollar sign splits its operand and fails the check, though the expression is sound at run time.
  EXPECT_FALSE(CheckExpressionSyntax(R"("US$" = "US$")"));
  EXPECT_EQ(EvaluateExpression(R"("US$" = "US$")"), "TRUE");
}

}  // namespace
}  // namespace engine
