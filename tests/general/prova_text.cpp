/*
 * Checks that FormataCadena returns short and 1002-character results whole, with nothing cut.
 */
#include <gtest/gtest.h>

#include "general/text.h"

TEST(FormataCadena, ShortAndLongResults)
{
    EXPECT_EQ(FormataCadena("%s-%d", "a", 7), "a-7");
    std::string llarg(1000, 'x');
    EXPECT_EQ(FormataCadena("[%s]", llarg.c_str()), "[" + llarg + "]");
}
