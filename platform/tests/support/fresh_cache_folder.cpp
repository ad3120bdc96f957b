// Linked into every test executable: the tests run with the user cache folder
// (platform::cacheFolder(), under $XDG_CACHE_HOME) at a fresh temporary folder, removed at the end.
// No test then writes into the user's real cache, and none reads what an earlier run remembered
// (fonts as drawn, the GL device), however the executable is started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

class FreshCacheFolder : public ::testing::Environment {
  public:
    void SetUp() override {
        const std::string prefix = (std::filesystem::temp_directory_path() / "zvtest-cache-").string();
        // A run of this executable started by a test (a death test runs it afresh) uses the folder
        // of the run that started it, which removes it at its end.
        const char *inherited = std::getenv("XDG_CACHE_HOME");
        if (inherited && std::string_view(inherited).starts_with(prefix))
            return;
        std::string pattern = prefix + "XXXXXX";
        // A failed set-up here stops every test before it runs, so none reaches the real cache.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary cache folder";
        folder_ = pattern;
        ASSERT_EQ(::setenv("XDG_CACHE_HOME", folder_.c_str(), 1), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::string folder_;
};

[[maybe_unused]] const ::testing::Environment *const kFreshCacheFolder =
    ::testing::AddGlobalTestEnvironment(new FreshCacheFolder);

} // namespace
