#pragma once
// A small file system of its own for a test: a tmpfs mounted on a fresh folder, so that a
// test can fill it or make it read-only. Mounting needs the right to mount (root in the
// test machines); where it is missing, ok() is false and why() says so, for GTEST_SKIP.
#include <cstdint>
#include <string>

#include "support/TestImages.h"

class SmallFileSystem {
public:
    explicit SmallFileSystem(uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // Fills the file system with a file of its own until at most `leave` bytes are free.
    bool FillLeaving(uint64_t leave);
    // Frees what FillLeaving took.
    void Unfill();
    bool SetReadOnly(bool readOnly);
    uint64_t FreeBytes() const;

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};
