/*
 * Loads libcurl at run time. loadCurlApi opens a library file, looks up each function
 * ZV_CURL_FUNCTIONS names into a CurlApi, then calls the library's global init. curlApi keeps one
 * table per library name in a process-wide registry guarded by a mutex. useCurlLibrary changes
 * which name the next curlApi call uses. Each name is loaded only once, and its outcome, table or
 * error, is kept.
 */
#include "net/curl_api.h"

#include <map>
#include <mutex>

#include "platform/shared_library.h"

namespace net {
namespace {

template <typename Function> bool find(void *library, const char *symbol, Function &function, std::string &error) {
    std::string why;
    // The symbol's address is cast to the table member's own pointer type.
    function = reinterpret_cast<Function>(platform::librarySymbol(library, symbol, why));
    if (!function)
        error = std::string("the FTP library has no ") + symbol + ": " + why;
    return function != nullptr;
}

bool loadCurlApi(const std::string &libraryName, CurlApi &api, std::string &error) {
    std::string why;
    void *library = platform::openLibrary(libraryName.c_str(), why);
    if (!library) {
        error = "cannot load the FTP library " + libraryName + ": " + why;
        return false;
    }
    // Filled locally, so `api` changes only when every symbol is found and init succeeds.
    CurlApi filled;
#define ZV_CURL_FIND(name)                                                                                             \
    if (!find(library, "curl_" #name, filled.name, error))                                                             \
        return false;
    // One lookup per listed function, returning at the first one missing.
    ZV_CURL_FUNCTIONS(ZV_CURL_FIND)
#undef ZV_CURL_FIND
    if (CURLcode result = filled.global_init(CURL_GLOBAL_DEFAULT); result != CURLE_OK) {
        error = std::string("cannot start the FTP library: ") + filled.easy_strerror(result);
        return false;
    }
    api = filled;
    return true;
}

// One table per library file, never freed: the library stays loaded (it keeps state of its own),
// and a failed load is not retried, since the library will not appear while the process runs.
struct LoadedTable {
    bool loaded = false;
    CurlApi api;
    std::string error;
};

struct TableRegistry {
    std::mutex lock;
    std::string current = kCurlLibrary;
    std::map<std::string, LoadedTable> tables;
};

TableRegistry &registry() {
    // Never deleted, so the tables it hands out are not destroyed when statics are torn down at
    // exit.
    static TableRegistry *instance = new TableRegistry();
    return *instance;
}

} // namespace

const CurlApi *curlApi(std::string &error) {
    TableRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Inserts only for a name not tried yet; map nodes never move, so a returned &table.api stays
    // valid as more names are added.
    auto [entry, isNew] = r.tables.try_emplace(r.current);
    LoadedTable &table = entry->second;
    if (isNew)
        table.loaded = loadCurlApi(r.current, table.api, table.error);
    if (!table.loaded) {
        error = table.error;
        return nullptr;
    }
    return &table.api;
}

void useCurlLibrary(const std::string &libraryName) {
    TableRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.current = libraryName;
}

} // namespace net
