// libcurl's functions, reached through a table filled when a program first connects to an FTP
// server. libcurl is not linked: it and the thirty libraries it needs would be loaded at every
// start, by every program, for the few that use FTP. Its headers still describe the types and
// constants. Only the files of this folder include this header.
#pragma once

// The table calls the functions through pointers, so the header's type-checking macros (which
// wrap the direct calls) are left out.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h> // types and constants of the FTP client library

#include <string>

namespace net {

// Every libcurl function the FTP session calls, without the `curl_` prefix: the table's member
// `easy_setopt` is `curl_easy_setopt`. Expanded only in this header and in curl_api.cpp.
#define ZV_CURL_FUNCTIONS(X)                                                                                           \
    X(global_init)                                                                                                     \
    X(easy_init)                                                                                                       \
    X(easy_cleanup)                                                                                                    \
    X(easy_reset)                                                                                                      \
    X(easy_setopt)                                                                                                     \
    X(easy_getinfo)                                                                                                    \
    X(easy_strerror)                                                                                                   \
    X(easy_pause)                                                                                                      \
    X(multi_init)                                                                                                      \
    X(multi_cleanup)                                                                                                   \
    X(multi_add_handle)                                                                                                \
    X(multi_remove_handle)                                                                                             \
    X(multi_perform)                                                                                                   \
    X(multi_poll)                                                                                                      \
    X(multi_info_read)                                                                                                 \
    X(slist_append)                                                                                                    \
    X(slist_free_all)

struct CurlApi {
#define ZV_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    ZV_CURL_FUNCTIONS(ZV_CURL_MEMBER)
#undef ZV_CURL_MEMBER
};

// The library file libcurl is loaded from, searched like a linked library.
inline constexpr const char *kCurlLibrary = "libcurl.so.4";

// The process's table, loaded and initialised on the first call and kept for the life of the
// process; nullptr with the reason in `error` when libcurl cannot be loaded. Safe from any thread.
const CurlApi *curlApi(std::string &error);

// Names the library file the process's table comes from from now on (tests name one that does not
// exist). Tables already handed out stay valid.
void useCurlLibrary(const std::string &libraryName);

} // namespace net
