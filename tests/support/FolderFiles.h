#pragma once
#include <string>
#include <vector>

// Names of the entries of a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);
