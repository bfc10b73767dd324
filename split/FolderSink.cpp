/*
 * Builds the folder tree of folder mode and writes single tiles into it. BeginLevel must run
 * before the rows of each level, since it sets levelDir_, which RowFolder then builds its Sub<row>
 * folders under. StoreTile accepts every tile without doing anything.
 */
#include "split/FolderSink.h"

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"

bool CFolderSink::BeginLevel(int32_t index, const PyramidLevel&, std::string*) {
    levelDir_ = imageDir_ + kPathSeparator + std::to_string(index);
    if (!PathIsDirectory(levelDir_)) CreateOneDirectory(levelDir_);
    return true;  // a missing level folder shows in its rows
}

// An existing row folder is reused, so a second run over the same tree goes on without error. Only
// a folder that neither exists nor can be made fails: error gets the message and the empty string
// is returned.
std::string CFolderSink::RowFolder(int32_t, int32_t row, std::string* error) {
    const std::string dir = levelDir_ + kPathSeparator + "Sub" + std::to_string(row);
    if (PathIsDirectory(dir) || CreateOneDirectory(dir)) return dir;
    *error = FormatText(Tr(txt::kSplitFolderFailed), dir.c_str());
    return std::string();
}

bool WriteTileFile(const std::string& path, const std::vector<uint8_t>& jpeg, std::string* why) {
    CFileObject file;
    const bool ok = file.Open(path, CFileObject::modeCreate | CFileObject::modeWrite |
                                        CFileObject::modeNoFollow) &&
                    file.Write(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    // Closed before the delete below, so the file is no longer held open when it is removed.
    file.Close();
    if (!ok) {
        *why = "the file could not be written";
        DeleteFilePath(path);
    }
    return ok;
}
