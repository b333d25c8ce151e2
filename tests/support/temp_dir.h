// A fresh, empty directory for one test, removed with everything in it when
// the test ends.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with the platform's separator and rel.
    std::string file(const std::string& rel) const;

private:
    std::string path_;
};
