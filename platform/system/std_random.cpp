/*
 * Seeds one generator, then draws from it, so each draw depends on those before.
 */
#include "platform/system/std_random.h"

#include <string>

#include "text/error.h"

namespace korvane {

StdRandom::StdRandom() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine_.seed(seed);
}

StdRandom::StdRandom(std::uint64_t seed) : engine_(seed) {}

int StdRandom::NextBelow(int bound) {
  if (bound <= 0) throw RangeError("no whole number below " + std::to_string(bound));
  // Both ends are included, hence bound - 1: a bound of 7 gives 0 to 6.
  return std::uniform_int_distribution<int>(0, bound - 1)(engine_);
}

}  // namespace korvane
