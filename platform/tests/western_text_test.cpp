// The single-byte Western character set and UTF-8.
#include "platform/western_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WesternText, EveryByteSurvivesTheWayToUtf8AndBack) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    std::string utf8 = westernToUtf8(all);
    EXPECT_TRUE(isValidUtf8(utf8));
    int unrepresentable = 0;
    utf8ToWesternInPlace(utf8, [&](size_t) { ++unrepresentable; });
    EXPECT_EQ(utf8, all);
    EXPECT_EQ(unrepresentable, 0);
}

TEST(WesternText, KnownCharacters) {
    EXPECT_EQ(westernToUtf8("Gr\xFC\xDF"
                            "e \x80 \x99"),
              "Grüße € ™");
    EXPECT_EQ(westernToUtf8("plain"), "plain");
    EXPECT_EQ(westernByteOf(0x20AC), 0x80);
    EXPECT_EQ(westernByteOf(0x00E9), 0xE9);
    EXPECT_EQ(westernByteOf(0x65E5), -1); // 日
}

TEST(WesternText, Utf8ThatTheSetCannotHoldBecomesQuestionMarks) {
    struct Case {
        const char *utf8;
        const char *western;
        std::vector<size_t> replaced; // offsets in the converted text
    } cases[] = {
        {"caf\xC3\xA9", "caf\xE9", {}},
        {"\xE6\x97\xA5\xE6\x9C\xAC!", "??!", {0, 1}},
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b",
         {1}}, // beyond the basic plane
        {"a\xC0\xAF"
         "b",
         "a??b",
         {1, 2}}, // an overlong form is two bad bytes
        {"a\xED\xA0\x80"
         "b",
         "a???b",
         {1, 2, 3}},              // a surrogate
        {"end\xC3", "end?", {3}}, // cut off at the end
    };
    for (const Case &c : cases) {
        std::string text = c.utf8;
        std::vector<size_t> replaced;
        utf8ToWesternInPlace(text, [&](size_t offset) { replaced.push_back(offset); });
        EXPECT_EQ(text, c.western) << c.utf8;
        EXPECT_EQ(replaced, c.replaced) << c.utf8;
    }
    EXPECT_FALSE(isValidUtf8("caf\xE9"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));
    EXPECT_TRUE(isValidUtf8("caf\xC3\xA9"));
    EXPECT_TRUE(hasHighBytes("1234567\xC3"));
    EXPECT_FALSE(hasHighBytes("12345678plain"));
}

} // namespace
} // namespace platform
