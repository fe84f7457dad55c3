#include "net/utf8_decoder.h"

#include <algorithm>

namespace korvane {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kLongestSequence = 4;

}  // namespace

// Every byte gives at most one code unit, so a declared length is room enough.
void Utf8Decoder::Reserve(std::size_t bytes) { text_.reserve(bytes); }

void Utf8Decoder::Feed(std::string_view bytes) {
  if (started_) {
    FeedBody(bytes);
    return;
  }
  const std::size_t take = std::min(bytes.size(), kBom.size() - head_.size());
  head_.append(bytes.substr(0, take));
  bytes.remove_prefix(take);
  if (head_.size() < kBom.size()) return;
  started_ = true;
  const std::string head = std::move(head_);
  FeedBody(head == kBom ? std::string_view() : std::string_view(head));
  FeedBody(bytes);
}

void Utf8Decoder::FeedBody(std::string_view bytes) {
  if (!carry_.empty()) {
    // The cut sequence, completed from this piece as far as it goes.
    const std::size_t before = carry_.size();
    const std::size_t add = std::min(bytes.size(), kLongestSequence - before);
    carry_.append(bytes.substr(0, add));
    const std::size_t used = AppendUtf8(carry_, text_, false);
    if (used == 0) return;  // still cut: this piece was shorter than the sequence
    // A carried sequence is a lead byte and continuations, so what is used ends past them.
    bytes.remove_prefix(used - before);
    carry_.clear();
  }
  const std::size_t used = AppendUtf8(bytes, text_, false);
  carry_.assign(bytes.substr(used));
}

Text Utf8Decoder::Finish() {
  if (!started_) {
    started_ = true;
    const std::string head = std::move(head_);
    FeedBody(head);
  }
  AppendUtf8(carry_, text_, true);
  carry_.clear();
  return std::move(text_);
}

std::unique_ptr<TextDecoder> NewUtf8Decoder() { return std::make_unique<Utf8Decoder>(); }

}  // namespace korvane
