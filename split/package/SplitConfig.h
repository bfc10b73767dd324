#pragma once
// The split configuration file beside a package (basePath + ".xml"): whether the pyramid is
// complete, the last tile stored, the black-background switch and the pack's part size and
// current part. Read and written with TinyXML:
//
//   <?xml version="1.0" encoding="gb2312" standalone="yes" ?>
//   <Vornal_Tessaril>
//       <FinishStatus>
//           <Time>2024-05-01 12:00:00</Time>
//           <Declare>Splite unFinished</Declare>
//           <MD5>digest of the source path text</MD5>
//           <SrcFilePath>...</SrcFilePath>
//           <DesFilePath>base path</DesFilePath>
//           <SpliteResult>0</SpliteResult>
//           <UnFinishInfo First="-1" Second="-1" Third="-1">Dir And File Index</UnFinishInfo>
//           <DeleteBlackBG>0</DeleteBlackBG>
//           <PartConfig PartSize="2097152000" PartIndex="1">Part Size and Index</PartConfig>
//       </FinishStatus>
//   </Vornal_Tessaril>
//
// The declared encoding names the bytes actually written: "gb2312" on GB2312/GBK systems,
// otherwise the system's character set (UTF-8 here). A save goes to a temporary file beside
// the configuration, which then replaces it, so a crash never leaves half a file.

#include <cstdint>
#include <string>

class CLargeImage;

// What ReadSplitConfig found. The caller fills in the values to keep when the file does not
// say (status 0, the job's position, switch 0, part size 0, part index 1).
struct SplitConfigState {
    int32_t status = 0;  // 1 complete, 0 unfinished, -1 no file
    int32_t first = -1;  // last tile stored: level, row, column
    int32_t second = -1;
    int32_t third = -1;
    int32_t deleteBlackBG = 0;
    uint64_t partSize = 0;  // 0 when the file records 0 or less
    int32_t partIndex = 1;
};

// basePath + ".xml" for the image's filePath and outputFolder.
std::string SplitConfigPath(const CLargeImage& image);

// The encoding named in the declaration of files this system writes.
std::string SplitConfigEncoding();

// Writes a complete new file (PartIndex 1); "UnFinishInfo" only for status 0. Creates the
// image directory first. 1 when the file was saved, 0 otherwise.
int32_t WriteSplitConfig(const CLargeImage& image, int32_t status, int32_t first, int32_t second,
                         int32_t third, int32_t deleteBlackBG, uint64_t partSize);

// 1 when the file is missing (status -1, nothing else touched) or was read completely; 0 when
// it cannot be loaded or an element or attribute is missing, in which case the outputs not
// yet reached keep the caller's values. A part index below 1 reads as 1.
int32_t ReadSplitConfig(const CLargeImage& image, SplitConfigState* state);
// The same for the configuration file at path (a package read back without its image).
int32_t ReadSplitConfigFile(const std::string& path, SplitConfigState* state);

// Sets SpliteResult, First/Second/Third and PartIndex of an existing file and saves it.
// 1 when the file was found, changed and saved; 0 otherwise (nothing is saved when
// "SpliteResult", "UnFinishInfo" or "PartConfig" is missing).
int32_t UpdateSplitConfig(const CLargeImage& image, int32_t status, int32_t first, int32_t second,
                          int32_t third, int32_t partIndex);
