// A folder of one process's own inside a shared one: `<parent>/<prefix>` and six random letters,
// made with mkdtemp (mode 0700, a name nobody else can have taken). A standalone game extracts its
// program and media there, so copies of one game running side by side never meet. The maker
// removes what it put in and then the folder; a folder whose maker was killed is removed by the
// next process that makes one beside it (platform/leftovers.h says when it counts as left behind).
#pragma once

#include <functional>
#include <string>

namespace platform {

class PrivateFolder {
  public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    ~PrivateFolder() { remove(); }

    // Makes the folder, after removing the folders of the same prefix that dead processes left
    // (only the files in them that `madeByUs` accepts; a folder holding anything else stays).
    // False with the reason in `error`.
    bool create(const std::string &parent, const std::string &prefix,
                const std::function<bool(const std::string &fileName)> &madeByUs, std::string *error = nullptr);
    const std::string &path() const { return path_; }

    // Removes the folder when it is empty: whatever was put in it is its owner's to remove first.
    void remove();

  private:
    std::string path_;
    int lock_ = -1; // an open descriptor of the folder, holding the maker's lock
};

} // namespace platform
