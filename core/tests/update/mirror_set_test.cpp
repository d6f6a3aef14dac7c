// Which mirror is asked next: those that failed least in a row, then the
// fastest measured; a running transfer moves only for one much faster, or
// to find out about one never measured; a mirror that served wrong bytes is
// out, unless it is the last one left.
#include <gtest/gtest.h>

#include "mirror_set.h"

namespace {

using corvath::core::detail::MirrorSet;
using Tried = std::vector<bool>;

TEST(MirrorSet, BaseUrlFirstThenFewestFailuresThenFastest) {
    MirrorSet set("http://base", {"http://a/", "http://base", "http://b"});
    ASSERT_EQ(set.size(), 3u);  // "http://a/" is kept as given; the base once
    EXPECT_EQ(set.pick({}), 0u);
    set.measured(1, 1e6, 1);
    set.measured(2, 8e6, 1);
    set.measured(0, 4e6, 1);
    EXPECT_EQ(set.pick({}), 2u);
    set.failed(2);
    EXPECT_EQ(set.pick({}), 0u);
    EXPECT_EQ(set.pick(Tried{true, false, false}), 1u);
    EXPECT_EQ(set.pick(Tried{true, true, true}), std::nullopt);
    set.measured(2, 1e6, 0.1);  // served again: its failures are forgotten
    EXPECT_EQ(set.pick({}), 2u);
}

TEST(MirrorSet, TransferMovesOnlyForAMuchFasterOrAnUnmeasuredMirror) {
    MirrorSet set("http://base", {"http://a", "http://b"});
    EXPECT_EQ(set.better_than(0, 1e6, {}), 1u);  // never measured: find out
    set.measured(1, 1.5e6, 1);
    EXPECT_EQ(set.better_than(0, 1e6, {}), 2u);
    set.failed(2);
    EXPECT_EQ(set.better_than(0, 1e6, {}), std::nullopt);  // 1.5 times is not enough
    set.measured(1, 3.5e6, 1);                             // now 2.5 MB/s on average
    EXPECT_EQ(set.better_than(0, 1e6, {}), 1u);
    EXPECT_EQ(set.better_than(0, 1e6, Tried{false, true, false}), std::nullopt);
}

TEST(MirrorSet, MirrorThatServedWrongBytesIsOutUnlessItIsTheLast) {
    MirrorSet set("http://base", {"http://a"});
    set.drop(0);
    EXPECT_TRUE(set.dropped(0));
    EXPECT_EQ(set.pick({}), 1u);
    EXPECT_EQ(set.better_than(1, 1, {}), std::nullopt);
    set.drop(1);
    EXPECT_FALSE(set.dropped(1));
    EXPECT_EQ(set.pick({}), 1u);
}

TEST(MirrorSet, ShortSmallTransfersSayNothingOfSpeed) {
    MirrorSet set("http://base", {"http://a"});
    set.measured(1, 4096, 0.001);
    EXPECT_EQ(set.better_than(0, 1e9, {}), 1u);  // still unmeasured
    set.measured(1, 4e6, 0.001);                 // a large file in no time: fast
    EXPECT_EQ(set.pick({}), 1u);
}

}  // namespace
