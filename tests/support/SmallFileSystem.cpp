/*
 * Manages a tmpfs mounted on a TempDir's folder for the object's lifetime. The constructor tries
 * the mount with the byte limit and mode 0777, and keeps the error text when the mount fails. The
 * destructor body detaches the mount before the TempDir member removes its folder. FillLeaving
 * grows one filler file, Unfill deletes it, and SetReadOnly remounts the same mount in place.
 */
#include "support/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

SmallFileSystem::SmallFileSystem(uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tessaril-test", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        why_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) +
               "); run the tests as root to include this case";
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH lets the unmount go ahead even while files there are still open.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

uint64_t SmallFileSystem::FreeBytes() const {
    struct statvfs st;
    if (::statvfs(dir_.path().c_str(), &st) != 0) return 0;
    // Free space as unprivileged writers see it: the available blocks times the fragment size.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

bool SmallFileSystem::FillLeaving(uint64_t leave) {
    const int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return false;
    std::vector<char> block(4096, 'x');
    // Whole blocks while they fit, then single bytes for a completely full file system.
    while (FreeBytes() > leave) {
        // With 10000 bytes free and leave 4000, the gap of 6000 allows a whole block; once the gap
        // drops below 4096, bytes are written one at a time.
        const size_t n = FreeBytes() - leave >= block.size() ? block.size() : 1;
        // A failed or zero-length write, as on a full file system, ends the loop, and the result
        // then depends on the free space alone.
        if (::write(fd, block.data(), n) <= 0) break;
    }
    ::close(fd);
    return FreeBytes() <= leave;
}

void SmallFileSystem::Unfill() { ::unlink(File(".filler").c_str()); }

bool SmallFileSystem::SetReadOnly(bool readOnly) {
    // MS_REMOUNT changes only the flags of the existing mount, and without MS_RDONLY it makes it
    // writable again. An unmounted instance returns false without calling mount.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return mounted_ && ::mount("tessaril-test", dir_.path().c_str(), "tmpfs", flags, nullptr) == 0;
}
