// Where the bytes of the archive blocks and array files come from and go to: a file slot's stream,
// or memory (tests and the fuzzers).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace services {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes; fewer only at the end of the data or on a failure.
    virtual size_t read(void *into, size_t count) = 0;
    virtual bool failed() const { return false; }
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(std::string_view bytes) = 0;
};

class FileSource final : public ByteSource {
  public:
    explicit FileSource(std::FILE *file) : file_(file) {}
    size_t read(void *into, size_t count) override { return std::fread(into, 1, count, file_); }
    bool failed() const override { return std::ferror(file_) != 0; }

  private:
    std::FILE *file_;
};

class FileSink final : public ByteSink {
  public:
    explicit FileSink(std::FILE *file) : file_(file) {}
    bool write(std::string_view bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }

  private:
    std::FILE *file_;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    size_t read(void *into, size_t count) override {
        const size_t n = std::min(count, bytes_.size());
        if (n > 0)
            std::memcpy(into, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return n;
    }

  private:
    std::string_view bytes_;
};

} // namespace services
