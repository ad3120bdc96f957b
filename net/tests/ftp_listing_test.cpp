// Reading server listings: the machine-readable form, Unix and DOS style lines, and the lines a
// careless or hostile server may send.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "net/ftp_listing.h"

namespace net {
namespace {

// One listing line and what reading it must give; name, directory and size have defaults, so a
// refused line needs only its text and false.
struct Case {
    const char *line;
    bool read;
    const char *name = "";
    bool directory = false;
    uint64_t size = 0;
};

// Picks parseFactsLine or parsePlainLine by the flag. It compares the entry's fields only when
// both the parser and the case accept the line, so a wrong accept or refuse is reported once and
// not followed by field mismatches against an entry that was never filled.
void expectLine(const Case &c, bool facts) {
    ListingEntry entry;
    const bool read = facts ? parseFactsLine(c.line, entry) : parsePlainLine(c.line, entry);
    EXPECT_EQ(read, c.read) << c.line;
    if (!read || !c.read)
        return;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.directory, c.directory) << c.line;
    EXPECT_EQ(entry.size, c.size) << c.line;
}

// Fact names match in any case (Type=Dir) and an unknown type reads as a file. The name is all
// text after the first "; ", so later semicolons and spaces stay in it. Sizes that are negative or
// not all digits read as 0. Current and parent folder entries, and names that are dots, contain a
// slash or tab, or are empty, are refused.
TEST(FtpListing, ReadsMachineReadableLines) {
    // 99999999999999999999999 has 23 digits, beyond the 20-digit largest uint64_t, so that case
    // expects the size to stop at this value rather than wrap around.
    const uint64_t kHuge = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {"type=file;size=10;modify=20200101000000; level.dat", true, "level.dat", false, 10},
        {"Type=Dir;Size=4096; maps", true, "maps", true, 0},
        {"size=5;type=file; name with spaces; and semicolons", true, "name with spaces; and semicolons", false, 5},
        {"type=OS.unix=slink:/x;size=3; link", true, "link", false, 3},
        {"type=file; no size", true, "no size", false, 0},
        {"type=file;size=99999999999999999999999; huge", true, "huge", false, kHuge},
        {"type=file;size=-5; negative", true, "negative", false, 0},
        {"type=file;size=12ab; odd size", true, "odd size", false, 0},
        {" just a name", true, "just a name", false, 0},
        {"type=cdir; .", false},
        {"type=pdir; ..", false},
        {"type=cdir; /home/user", false},
        {"type=file; ..", false},
        {"type=file; a/b", false},
        {"type=file; tab\tin name", false},
        {"type=file;", false},
        {"type=file; ", false},
        {"", false},
        {"garbage", false},
        {";;;==; x", true, "x", false, 0},
    };
    // true selects the machine-readable parser for every case.
    for (const Case &c : cases)
        expectLine(c, true);
}

// The name begins one blank after the time or year, so inner spaces and any further leading space
// stay in it. A missing group column and ISO dates are accepted, and a link's " -> target" is
// dropped. Text that looks like a date inside the name stays part of the name. DOS lines mark
// folders with <DIR>. Refused lines include "total", dot entries, missing or blank names, a size
// that is not a number, an unknown month, control bytes, an unknown type letter and a DOS tag
// other than <DIR>.
TEST(FtpListing, ReadsUnixAndDosLines) {
    const Case cases[] = {
        {"-rw-r--r--   1 owner group     10000 Dec 13 00:07 ten.bin", true, "ten.bin", false, 10000},
        {"drwxr-xr-x   2 owner group      4096 Jan  1  2020 levels", true, "levels", true, 0},
        {"-rw-r--r--   1 owner group         5 Dec 13 00:07 with  two spaces", true, "with  two spaces", false, 5},
        {"-rw-r--r--   1 owner group         5 Dec 13 00:07  leading blank", true, " leading blank", false, 5},
        {"-rw-r--r-- 1 owner 77 Feb 29 12:00 no group", true, "no group", false, 77},
        {"-rw-r--r-- 1 owner group 3 2020-01-31 12:30 iso", true, "iso", false, 3},
        {"lrwxrwxrwx 1 owner group 7 Mar 3 10:00 link -> target", true, "link", false, 7},
        {"-rw-r--r-- 1 owner group 4294967296 Mar 3 10:00 four gigabytes", true, "four gigabytes", false,
         4294967296ull},
        {"-rw-r--r-- 1 owner group 12 Dec 13 00:07 Dec 13 00:07 dated", true, "Dec 13 00:07 dated", false, 12},
        {"01-15-20  10:30AM       <DIR>          Saved Games", true, "Saved Games", true, 0},
        {"01-15-2020  22:30            123456 report.txt", true, "report.txt", false, 123456},
        {"total 12", false},
        {"drwxr-xr-x 2 owner group 4096 Dec 13 00:07 .", false},
        {"drwxr-xr-x 2 owner group 4096 Dec 13 00:07 ..", false},
        {"-rw-r--r-- 1 owner group 10 Dec 13 00:07", false},
        {"-rw-r--r-- 1 owner group 10 Dec 13 00:07 ", false},
        {"-rw-r--r-- 1 owner group ten Dec 13 00:07 x", false},
        {"-rw-r--r-- 1 owner group 10 Foo 13 00:07 x", false},
        {"-rw-r--r-- 1 owner group 10 Dec 13 00:07 bell\x07", false},
        {"xrw-r--r-- 1 owner group 10 Dec 13 00:07 x", false},
        {"01-15-20  10:30AM       <FILE>          x", false},
        {"01-15-20  10:30AM       <DIR>", false},
        {"", false},
        {"-", false},
    };
    // false selects the Unix and DOS parser.
    for (const Case &c : cases)
        expectLine(c, false);
}

TEST(FtpListing, SplitsLinesOfEitherEndingAndStopsAtTheEntryLimit) {
    std::vector<ListingEntry> entries;
    // Five pieces split on CRLF or bare LF; the empty piece and the refused cdir entry leave three
    // entries.
    ASSERT_TRUE(parseListing("type=file;size=1; a\r\ntype=dir; b\ntype=cdir; .\r\n\r\ntype=file;size=2; c",
                             ListingFormat::Facts, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_TRUE(entries[1].directory);
    EXPECT_EQ(entries[2].size, 2u);

    entries.clear();
    // With a limit of 2, three readable lines give false and keep the first two entries; exactly
    // two lines stay within the limit and give true.
    EXPECT_FALSE(parseListing(" a\n b\n c\n", ListingFormat::Facts, entries, 2));
    EXPECT_EQ(entries.size(), 2u);
    entries.clear();
    EXPECT_TRUE(parseListing(" a\n b\n", ListingFormat::Facts, entries, 2));
}

// Sizes up to 2147483647 pass through unchanged; 2^31, 2^32 and the largest 64-bit value all give
// 0 rather than a wrapped or negative number.
TEST(FtpListing, ProgramSizesFitInThirtyTwoBits) {
    struct {
        uint64_t size;
        int32_t seen;
    } cases[] = {{0, 0}, {2147483647, 2147483647}, {2147483648ull, 0}, {4294967296ull, 0}, {~0ull, 0}};
    for (const auto &c : cases) {
        ListingEntry entry;
        entry.size = c.size;
        EXPECT_EQ(programSize(entry), c.seen) << c.size;
    }
}

// Damaged listings, made by flipping, cutting and repeating bytes of real ones, are read without a
// fault; every entry they give has a usable name.
TEST(FtpListing, DamagedListingsGiveOnlyUsableNames) {
    const std::string seeds[] = {
        "type=file;size=10;modify=20200101000000; level.dat\r\ntype=dir; maps\r\n",
        "-rw-r--r--   1 owner group     10000 Dec 13 00:07 ten.bin\r\n"
        "drwxr-xr-x   2 owner group      4096 Jan  1  2020 levels\r\n",
        "01-15-20  10:30AM       <DIR>          Saved Games\r\n01-15-2020  22:30  123456 report.txt\r\n",
    };
    // A fixed seed makes every run make the same changes, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[round % 3];
        const int changes = 1 + int(random() % 8);
        // Stops editing once the text is empty, since random() % text.size() would then divide by
        // zero.
        for (int k = 0; k < changes && !text.empty(); ++k) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = char(random() & 0xff);
                break;
            case 1:
                // Removes up to 7 bytes; erase stops at the end of the string.
                text.erase(at, random() % 8);
                break;
            case 2:
                // Repeats up to 15 bytes in place; substr stops at the end of the string.
                text.insert(at, text.substr(at, random() % 16));
                break;
            default:
                // Inserts one of the 11 separator and line-break bytes the parsers split on.
                text.insert(at, 1, " \t\r\n/.;=-0d"[random() % 11]);
            }
        }
        // Each damaged text goes through both parsers, whichever style it came from.
        for (ListingFormat format : {ListingFormat::Facts, ListingFormat::Plain}) {
            std::vector<ListingEntry> entries;
            // The result is ignored; only the entries left behind are checked.
            parseListing(text, format, entries);
            for (const ListingEntry &entry : entries) {
                ASSERT_FALSE(entry.name.empty());
                ASSERT_NE(entry.name, ".");
                ASSERT_NE(entry.name, "..");
                for (char c : entry.name)
                    ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '/') << entry.name;
            }
        }
    }
}

} // namespace
} // namespace net
