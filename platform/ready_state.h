#pragma once

namespace korvane {

// What a request's or a browser's ReadyState reads once it has completed.
inline constexpr int kReadyStateComplete = 4;

}  // namespace korvane
