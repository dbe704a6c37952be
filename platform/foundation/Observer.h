#pragma once

#include <cstdint>

// Identifies one registration with the notification centre or the defaults, for removal.
// 0 is never a valid token.
using ObserverToken = std::uint64_t;
