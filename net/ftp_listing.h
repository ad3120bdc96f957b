// Reading the directory listings an FTP server sends. They are untrusted input: any line the
// reader does not understand is skipped, sizes saturate instead of overflowing, and names that
// could not be used as a file name in the listed folder are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct ListingEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0; // as the server gave it; UINT64_MAX when larger
};

enum class ListingFormat {
    Facts, // the machine-readable listing: "type=file;size=10; name"
    Plain, // the human-readable listing of Unix ("-rw-r--r-- 1 u g 10 Jan 1 2020 name") or DOS servers
};

// Most entries one listing may give: a hostile server cannot make the program hold more.
constexpr size_t kMaxListingEntries = 100000;

// Appends the entries of `text` to `entries`; false (with the entries read so far kept) when the
// text holds more than `maxEntries` entries.
bool parseListing(std::string_view text, ListingFormat format, std::vector<ListingEntry> &entries,
                  size_t maxEntries = kMaxListingEntries);

// One line of each format, without its line end; false when the line gives no usable entry.
bool parseFactsLine(std::string_view line, ListingEntry &entry);
bool parsePlainLine(std::string_view line, ListingEntry &entry);

// The entry's size as the program sees it: the size when it fits in a 32-bit integer, else 0.
int32_t programSize(const ListingEntry &entry);

} // namespace net
