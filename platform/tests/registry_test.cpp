/*
 * Stores integer and text values under backslash-separated key paths in a file, so that a fresh
 * Registry on the same file reads them back. Key paths match without regard to case, and '/' works
 * as well as '\\'; leading, doubled and trailing separators are ignored. Any string can be a value
 * name.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "platform/tests/temp_folder.h"

namespace platform {
namespace {

TEST(Registry, IntegersSurviveAReopenAndKeyPathsMatchWithoutCase) {
    testing::TempFolder dir;
    std::string file = dir.file("cfg/registry.ini");
    {
        Registry r(file);
        ASSERT_TRUE(r.setInteger("Software\\MyGame\\Scores", "Best", 1234));
        ASSERT_TRUE(r.setInteger("Software/MyGame/Scores/", "Worst", -5));
        ASSERT_TRUE(r.setText("Software\\MyGame", "Name", "text"));
    }
    // A new Registry on the same file must see what the previous one, now out of scope, stored.
    Registry r(file);
    int32_t value = 0;
    EXPECT_TRUE(r.integer("SOFTWARE\\mygame\\scores", "best", value));
    EXPECT_EQ(value, 1234);
    // A leading separator and a doubled one still reach the same key.
    EXPECT_TRUE(r.integer("\\Software\\\\MyGame\\Scores", "Worst", value));
    EXPECT_EQ(value, -5);
    // 77 is set so that the two failing reads below can be seen to leave the output untouched.
    value = 77;
    EXPECT_FALSE(r.integer("Software\\MyGame", "Name", value)); // a text value is no integer
    EXPECT_FALSE(r.integer("Software\\Other", "Best", value));
    EXPECT_EQ(value, 77);
}

TEST(Registry, AnyValueNameIsOneValueOfItsOwn) {
    testing::TempFolder dir;
    const std::string file = dir.file("registry.ini");
    // The names contain characters that carry meaning in INI text, such as '=', ';', brackets,
    // edge blanks and a newline; the empty name is included too.
    const std::string names[] = {"", "a=b", "50%", ";remark", "[section]", " blanks ", "line\nbreak", "@", "plain"};
    {
        Registry r(file);
        int32_t n = 0;
        // Each name gets its own number from 1 upward, so a name stored under the wrong entry
        // would read back the wrong value.
        for (const std::string &name : names)
            ASSERT_TRUE(r.setInteger("Key", name, ++n)) << name;
    }
    Registry r(file);
    int32_t n = 0;
    for (const std::string &name : names) {
        int32_t value = 0;
        EXPECT_TRUE(r.integer("Key", name, value)) << name;
        EXPECT_EQ(value, ++n) << name;
    }
    // No value was stored under "a", so a lookup must not find the one stored as "a=b".
    EXPECT_FALSE(r.integer("Key", "a", n)) << "a name with = is not cut there";
}

} // namespace
} // namespace platform
