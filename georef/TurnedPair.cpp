#include "georef/TurnedPair.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"

namespace {
// Which file a name leads to: a rename puts another file (another inode) under the name, a
// rewrite in place changes its time or size. "none" when nothing is there.
std::string Identity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "none";
    char text[160];
    std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %ld",
                  static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    return text;
}

std::string GclOf(const std::string& imagePath) { return imagePath + ".GCL"; }
}  // namespace

std::string TurnedPairNotePath(const std::string& imagePath) { return imagePath + ".GCL.pending"; }

bool BeginTurnedPairReplacement(const std::string& imagePath) {
    const std::string note =
        "IMAGE " + Identity(imagePath) + "\nGCL " + Identity(GclOf(imagePath)) + "\n";
    const std::string path = TurnedPairNotePath(imagePath);
    return WriteFileReplacing(path, path + ".tmp", note) == ReplaceOutcome::Written;
}

void EndTurnedPairReplacement(const std::string& imagePath) {
    if (DeleteFilePath(TurnedPairNotePath(imagePath))) SyncFolder(FolderOf(imagePath));
}

bool TurnedPairMismatched(const std::string& imagePath) {
    std::string note;
    if (!ReadWholeFile(TurnedPairNotePath(imagePath), 4096, &note, nullptr)) return false;
    const size_t lf = note.find('\n');
    if (note.compare(0, 6, "IMAGE ") != 0 || lf == std::string::npos ||
        note.compare(lf + 1, 4, "GCL ") != 0)
        return false;
    const std::string image = note.substr(6, lf - 6);
    const size_t end = note.find('\n', lf + 1);
    const std::string gcl = note.substr(lf + 5, end == std::string::npos ? end : end - lf - 5);
    // The correction file is written after the image: a new image with the old (or no)
    // correction file is the one state in which the pair is wrong.
    return Identity(imagePath) != image && Identity(GclOf(imagePath)) == gcl;
}
