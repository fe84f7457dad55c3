// What the history, learn and suggest subcommands share: their number option's value, tab-safe
// fields, and writing a small workbook to a named file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "suggest/suggest_source.h"
#include "text/text.h"

namespace korvane::cli {

// A positive whole number of plain digits.
bool ParsePositive(const std::string& text, std::size_t& value);

// One field of a tab-separated line, safe on a terminal: a tab inside would shift the columns.
std::string Field(const Text& text);

// "0.873": three decimals, as every confidence is printed.
std::string ConfidenceText(double confidence);

// Writes the rows (the first one the header) into the workbook at file, replacing it. Throws
// PlatformError when it cannot be written.
void WriteRowsToWorkbook(const std::filesystem::path& file,
                         const std::vector<std::vector<Text>>& rows);

// The leaves kept in the data folder between runs, one file for the latest tables
// ("suggest-leaves-KEY.bin", written under a temporary name and renamed into place); none
// when no data folder is known.
KeptLeaves KeptLeavesInDataFolder();

}  // namespace korvane::cli
