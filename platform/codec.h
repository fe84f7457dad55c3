#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "text/text.h"

namespace korvane {

// Reads a text that arrives in pieces, such as a body as the network delivers it. The result
// is the same as decoding the pieces joined; a sequence cut by a piece's end waits for the rest.
class TextDecoder {
 public:
  virtual ~TextDecoder() = default;
  // Room for a text of about this many bytes (a declared length), before the first piece.
  virtual void Reserve(std::size_t bytes) = 0;
  virtual void Feed(std::string_view bytes) = 0;
  // The whole text; a sequence still cut off at the end reads as an undecodable one.
  virtual Text Finish() = 0;
};

// Byte decoding. The ANSI code page is a setting (GBK by default); undecodable bytes become
// U+FFFD and decoding goes on.
class Codec {
 public:
  virtual ~Codec() = default;
  virtual Text DecodeAnsi(const std::string& bytes) = 0;
  // Throws PlatformError for a text the code page cannot hold.
  virtual std::string EncodeAnsi(const Text& text) = 0;
  virtual Text DecodeUtf8(const std::string& bytes) = 0;
  // A decoder of the ANSI code page for bytes that arrive in pieces. This one holds the bytes
  // and decodes them whole at the end; a codec that can read as they come offers its own.
  // The codec must outlive the decoder.
  virtual std::unique_ptr<TextDecoder> NewAnsiDecoder();
  // Whether ASCII can be found among the ANSI bytes without decoding them: every byte below
  // 0x30 ("#", "*", space, controls) is a character of its own wherever it stands, so the text
  // reads the same when cut in front of one, and an ASCII character is only ever its one byte.
  // True of GBK, GB18030 and UTF-8 (their trail bytes are 0x30 or above); not of UTF-16.
  virtual bool AsciiStandsAlone() const { return false; }
};

// Read-only bytes shared with whatever holds them (a string, or a kept copy mapped from disk):
// a table of megabytes is handed on without being copied.
struct SharedBytes {
  std::shared_ptr<const void> owner;  // keeps bytes alive
  std::string_view bytes;

  static SharedBytes Of(std::string text) {
    auto held = std::make_shared<const std::string>(std::move(text));
    const std::string_view view = *held;
    return {std::move(held), view};
  }
};

// A text kept in the bytes it came in, or decoded. Decoding a table of megabytes only to search
// it once costs more than the search: where the code page lets ASCII be found among the bytes
// (Codec::AsciiStandsAlone), they are kept with their codec, and only what is used is decoded.
class EncodedText {
 public:
  EncodedText() = default;
  // A text that is held decoded. Implicit: a decoded text serves wherever an encoded one does.
  EncodedText(Text text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  // bytes in codec's ANSI code page; codec.AsciiStandsAlone() holds and codec outlives this.
  EncodedText(std::string bytes, Codec& codec)
      : EncodedText(SharedBytes::Of(std::move(bytes)), codec) {}
  EncodedText(SharedBytes bytes, Codec& codec)
      : owner_(std::move(bytes.owner)), bytes_(bytes.bytes), codec_(&codec) {}

  [[nodiscard]] bool empty() const { return codec_ != nullptr ? bytes_.empty() : text_.empty(); }
  // The bytes, when they are what is held; nullptr for a decoded text.
  [[nodiscard]] const std::string_view* Bytes() const {
    return codec_ != nullptr ? &bytes_ : nullptr;
  }
  // The text, when it is held decoded; nullptr for bytes.
  [[nodiscard]] const Text* HeldText() const { return codec_ == nullptr ? &text_ : nullptr; }
  // part of Bytes(), cut where characters begin and end within the whole (in front of a byte
  // below 0x30, say, or at the ends of the bytes), read as it reads within the whole.
  [[nodiscard]] Text DecodePart(std::string_view part) const {
    return part.empty() ? Text() : codec_->DecodeAnsi(std::string(part));
  }
  // The whole text.
  [[nodiscard]] Text Decoded() const {
    if (codec_ == nullptr) return text_;
    if (bytes_.empty()) return {};
    // Fed from where the bytes lie, not from a copy of them.
    std::unique_ptr<TextDecoder> decoder = codec_->NewAnsiDecoder();
    decoder->Reserve(bytes_.size());
    decoder->Feed(bytes_);
    return decoder->Finish();
  }

 private:
  Text text_;
  std::shared_ptr<const void> owner_;
  std::string_view bytes_;
  Codec* codec_ = nullptr;
};

namespace codec_detail {

class HeldBytesDecoder final : public TextDecoder {
 public:
  explicit HeldBytesDecoder(Codec& codec) : codec_(codec) {}
  void Reserve(std::size_t bytes) override { bytes_.reserve(bytes); }
  void Feed(std::string_view bytes) override { bytes_.append(bytes); }
  Text Finish() override {
    const std::string bytes = std::exchange(bytes_, std::string());
    return bytes.empty() ? Text() : codec_.DecodeAnsi(bytes);
  }

 private:
  Codec& codec_;
  std::string bytes_;
};

}  // namespace codec_detail

inline std::unique_ptr<TextDecoder> Codec::NewAnsiDecoder() {
  return std::make_unique<codec_detail::HeldBytesDecoder>(*this);
}

// Makes the codec of a code page given by name ("GBK", "GB18030", "CP936"; empty for the
// system's own); throws PlatformError for a name it does not know.
using CodecFactory = std::function<std::unique_ptr<Codec>(const std::string& codePage)>;

}  // namespace korvane
