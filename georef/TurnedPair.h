#pragma once
// The turned image and its correction file are replaced one after the other; a process killed
// between the two renames would leave a new image beside the correction file of an earlier
// one. While the pair is being replaced a note lies beside the image (image path +
// ".GCL.pending") that records which image and which correction file were there before. A
// reader that finds the note with the image replaced but the correction file not yet knows
// the pair does not belong together.

#include <string>

// Records the files now at imagePath and imagePath + ".GCL" before they are replaced. False
// when the note could not be written (the replacement must then not begin).
bool BeginTurnedPairReplacement(const std::string& imagePath);
// Both files are in place: the note goes.
void EndTurnedPairReplacement(const std::string& imagePath);
// True when a replacement of this pair was cut off between the image and its correction
// file: the image is no longer the one the note recorded while the correction file still is.
bool TurnedPairMismatched(const std::string& imagePath);
// The note's name.
std::string TurnedPairNotePath(const std::string& imagePath);
