// A file opened for reading at any offset: the zip reader jumps between the
// central directory and the entries, the digest streams a file through.
// One implementation per OS (file_reader_posix.cpp, file_reader_win.cpp);
// error texts read "<operation> <path>: <system message>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"

class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    Error open(const std::string& path);
    // Reads up to n bytes at offset into buf; 0 means the end of the file.
    Result<size_t> readAt(uint64_t offset, char* buf, size_t n);
    // Size of the file when it was opened.
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    void close();

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
    uint64_t size_ = 0;
    std::string path_;
};
