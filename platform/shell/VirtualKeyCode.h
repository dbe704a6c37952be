#pragma once

#include <cstdint>
#include <optional>

// Virtual key codes: one number per key position of an ANSI keyboard, the same on every
// layout and display server, as shortcut records store them ("KeyCode").
namespace VirtualKeyCode {

// The key named by a Qt key (with `keypad` for the keypad's keys); nothing for keys without a
// virtual key code. Shifted US punctuation ('!' for the 1 key) names the key it is typed on.
std::optional<std::int64_t> fromQtKey(int qtKey, bool keypad);

struct QtKey {
    int key;
    bool keypad;
};
std::optional<QtKey> toQtKey(std::int64_t virtualKey);

} // namespace VirtualKeyCode
