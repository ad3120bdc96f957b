// Feeds arbitrary bytes to the reader of FTP server listings (net/ftp_listing.h) in both of its
// formats: a server is untrusted, so no listing may crash the reader or give an entry whose name
// could leave the listed folder.
// Links: zv_net
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "net/ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (net::ListingFormat format : {net::ListingFormat::Facts, net::ListingFormat::Plain}) {
        std::vector<net::ListingEntry> entries;
        net::parseListing(text, format, entries, 1000);
        for (const net::ListingEntry &entry : entries) {
            if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
                entry.name.find('/') != std::string_view::npos)
                __builtin_trap();
            (void)net::programSize(entry);
        }
    }
    return 0;
}
