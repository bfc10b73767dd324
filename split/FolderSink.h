#pragma once
// Folder mode: when the package files cannot be opened, the job leaves its tiles as plain
// JPEG files in a tree, imageDir/<level>/Sub<row>/<row>x<column>.jpg, and keeps no
// configuration.

#include <cstdint>
#include <string>
#include <vector>

#include "split/package/SplitPackage.h"

class CFolderSink : public ITileSink {
public:
    explicit CFolderSink(std::string imageDir) : imageDir_(std::move(imageDir)) {}
    bool BeginLevel(int32_t index, const PyramidLevel& level, std::string* error) override;
    std::string RowFolder(int32_t level, int32_t row, std::string* error) override;
    bool StoreTile(const std::string&, std::string*) override { return true; }

private:
    std::string imageDir_;
    std::string levelDir_;
};

// Writes a tile encoded in memory as its file of the folder tree; a file left half written
// is deleted.
bool WriteTileFile(const std::string& path, const std::vector<uint8_t>& jpeg, std::string* why);
