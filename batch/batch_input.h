// Reading a batch input file: the items it holds, and which of them are goods addresses.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// A batch takes at most this many goods addresses from its file.
inline constexpr std::size_t kBatchUrlLimit = 200;
// A list file larger than this is no list of addresses; it is refused, not read.
inline constexpr std::size_t kBatchFileByteLimit = 4 * 1024 * 1024;

// True when the item starts with "http" or "Http" (not "HTTP"; "https" passes), contains
// one of the two marketplace web domains and contains "id=". A blank domain (an unset
// setting) matches nothing, so it cannot let every address through.
bool IsGoodsUrl(const Text& item, const std::array<Text, 2>& marketWebDomains);

// Splits the file's text into its items, in file order:
//   - items end at a comma or a line end (CR LF, a lone CR or a lone LF);
//   - spaces (U+0020) before an item are skipped, and so are those after an unquoted item's
//     last other character, so "  http://a  ,b" gives "http://a" and "b";
//   - an item that starts with a double quote runs to the next double quote, across commas
//     and line ends, or to the end of the text; the quotes are not part of it, and anything
//     after the closing quote up to the next separator is dropped;
//   - an empty line, or two commas with nothing between, give an empty item; a separator at
//     the very end of the text gives none, and an empty text gives no items.
std::vector<Text> ReadBatchItems(const Text& fileText);

// The file's bytes as the seller saved them: by the byte-order mark when there is one (UTF-8,
// UTF-16 LE or BE; the mark itself dropped), otherwise in the ANSI code page. An odd last
// byte of a UTF-16 file becomes U+FFFD.
Text DecodeBatchFile(const std::string& bytes, Codec& codec);

// Whether the chosen path names a list file: ".txt" anywhere in it, in any letter case, as
// the dialog itself offers LIST.TXT.
bool IsBatchListPath(const Text& path);

// The goods addresses of the file at path (read through rt.files, decoded by
// DecodeBatchFile) in file order, at most kBatchUrlLimit; reaching the limit is told in a
// message box. A file that cannot be read, or one larger than kBatchFileByteLimit, is told
// in a message box and gives nullopt.
std::optional<std::vector<Text>> ReadBatchUrlList(Runtime& rt, const Text& path);

// The goods addresses among the items of listText (a pasted list, say), in their order, at
// most kBatchUrlLimit; reaching the limit is told in a message box.
std::vector<Text> TakeBatchUrls(Runtime& rt, const Text& listText);

// The non-blank items of a list up to its kBatchUrlLimit-th goods address, each marked as a
// goods address or not: the batch gives the others a row of their own instead of dropping
// them unseen.
struct BatchLine {
  Text text;
  bool goods = false;
};
std::vector<BatchLine> TakeBatchLines(Runtime& rt, const Text& listText);
// ReadBatchUrlList's file, as TakeBatchLines.
std::optional<std::vector<BatchLine>> ReadBatchLines(Runtime& rt, const Text& path);

}  // namespace korvane
