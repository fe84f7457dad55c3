#pragma once

namespace korvane {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A whole number from 0 up to, but not including, bound.
  virtual int NextBelow(int bound) = 0;
};

}  // namespace korvane
