// The natural order of names and paths used for folder adds.

#include "core/util/natural_order.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct OrderCase {
    const char* before;
    const char* after;
};

class NaturalOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(NaturalOrder, SortsTheFirstBeforeTheSecond) {
    const QString a = QString::fromUtf8(GetParam().before);
    const QString b = QString::fromUtf8(GetParam().after);
    EXPECT_LT(naturalCompare(a, b), 0) << GetParam().before << " / " << GetParam().after;
    EXPECT_GT(naturalCompare(b, a), 0);
    EXPECT_EQ(naturalCompare(a, a), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalOrder,
    testing::Values(OrderCase{"Track 2.m4a", "Track 10.m4a"}, OrderCase{"2", "10"},
                    OrderCase{"Track 9", "track 10"}, // case plays no part
                    OrderCase{"apple", "Banana"}, OrderCase{"a1b2", "a1b10"},
                    OrderCase{"007", "7"},           // equal values: a fixed order
                    OrderCase{"Track 1", "track 1"}, // equal but for case: fixed too
                    OrderCase{"x99999999999999999999999", "x100000000000000000000000"},
                    OrderCase{"Disc 1/b.m4a", "Disc 1 Bonus/a.m4a"}, // a folder's own first
                    OrderCase{"Disc 2/z.m4a", "Disc 10/a.m4a"}, OrderCase{"a/b/c.m4a", "a/b.m4a"},
                    OrderCase{"Ärger", "Öl"}, OrderCase{"", "a"}));

} // namespace
