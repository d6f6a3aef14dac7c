/*
 * Pins the layout constants that the drawing code and the window share: button boxes, table order,
 * the advisory text and colour notation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvath/skin/layout.h"

namespace skin = corvath::skin;

TEST(Layout, SideButtonsAreEqualAnd14PxApart) {
    EXPECT_EQ(skin::BTN_X1, 690);
    // Each box is 166 × 58, and the next starts 58 + 14 = 72 lower: 150, 222, 294.
    const std::vector<skin::Box> expected = {
        {690, 150, 856, 208}, {690, 222, 856, 280}, {690, 294, 856, 352}};
    std::vector<skin::Box> got;
    for (const auto& [key, box] : skin::RIGHT_BUTTONS) got.push_back(box);
    EXPECT_EQ(got, expected);
}

TEST(Layout, KeyedTablesKeepTheirOrder) {
    const std::vector<std::string_view> order = {"site", "register", "qq"};
    auto keys = [](const auto& list) {
        std::vector<std::string_view> k;
        for (const auto& item : list) k.push_back(item.key);
        return k;
    };
    EXPECT_EQ(keys(skin::RIGHT_BUTTONS), order);
    EXPECT_EQ(keys(skin::RIGHT_LABELS), order);
    EXPECT_EQ(keys(skin::RIGHT_SUB), order);
    EXPECT_THROW(skin::RIGHT_BUTTONS.at("nope"), std::out_of_range);
}

TEST(Layout, AdvisoryHasSevenDoubleSpaces) {
    // The count alone would accept single spaces; the search below confirms one real pair.
    EXPECT_EQ(std::count(skin::ANTI.begin(), skin::ANTI.end(), ' '), 14);
    EXPECT_NE(skin::ANTI.find("合理安排时间  享受健康生活"), std::string_view::npos);
}

TEST(Layout, ColoursAsToolkitText) {
    EXPECT_EQ(skin::GOLD_LT.hex(), "#f7d578");
    // 10 must come out as 0a, so this covers the padding to two digits.
    EXPECT_EQ(skin::Rgb({24, 16, 10}).hex(), "#18100a");
}
