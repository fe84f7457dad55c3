// UTF-8 read as it arrives, so that a page of megabytes is held once, as its text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codec.h"
#include "text/text.h"

namespace korvane {

// Reads what BytesToText(whole, "utf-8") reads, however the bytes are cut into pieces: a
// leading byte-order mark is dropped, a sequence cut by a piece's end waits for the next.
class Utf8Decoder final : public TextDecoder {
 public:
  void Reserve(std::size_t bytes) override;
  void Feed(std::string_view bytes) override;
  Text Finish() override;

 private:
  void FeedBody(std::string_view bytes);

  Text text_;
  std::string head_;   // the first bytes, until they tell whether a byte-order mark stands
  std::string carry_;  // a sequence cut by the end of the last piece
  bool started_ = false;
};

std::unique_ptr<TextDecoder> NewUtf8Decoder();

}  // namespace korvane
