#pragma once

#include <cstdint>
#include <random>

#include "platform/random_source.h"

namespace korvane {

// Uniform draws from a Mersenne Twister, seeded from std::random_device unless a seed is given.
class StdRandom : public RandomSource {
 public:
  StdRandom();
  explicit StdRandom(std::uint64_t seed);
  // Throws RangeError when bound is not positive.
  int NextBelow(int bound) override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace korvane
