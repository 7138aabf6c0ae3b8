/*
 * Gives fixed names to key codes so that code handling key events can compare against them without
 * the Windows headers. Those headers define the same names as macros, so this one must not come
 * after them in a source file: the macro would replace the name being declared.
 */
#pragma once
// Virtual-key codes of the key events that travel with a TkxKeyState. They are
// the numbers the text service reports, so they keep their customary values.
#include <cstdint>

namespace kx {

inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_TAB = 0x09;
inline constexpr std::uint16_t VK_RETURN = 0x0D;
// Shift, Control and Alt each have a general code here and separate left and right codes from 0xA0
// on. Code that compares with one kind does not match the other.
inline constexpr std::uint16_t VK_SHIFT = 0x10;
inline constexpr std::uint16_t VK_CONTROL = 0x11;
inline constexpr std::uint16_t VK_MENU = 0x12;  // Alt
inline constexpr std::uint16_t VK_ESCAPE = 0x1B;
inline constexpr std::uint16_t VK_SPACE = 0x20;
inline constexpr std::uint16_t VK_PRIOR = 0x21;  // Page Up
inline constexpr std::uint16_t VK_NEXT = 0x22;   // Page Down
inline constexpr std::uint16_t VK_END = 0x23;
inline constexpr std::uint16_t VK_HOME = 0x24;
inline constexpr std::uint16_t VK_LEFT = 0x25;
inline constexpr std::uint16_t VK_UP = 0x26;
inline constexpr std::uint16_t VK_RIGHT = 0x27;
inline constexpr std::uint16_t VK_DOWN = 0x28;
inline constexpr std::uint16_t VK_INSERT = 0x2D;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
inline constexpr std::uint16_t VK_0 = 0x30;
// With VK_0 this bounds the digit row, so a digit's value is code - VK_0: 0x35 gives 5.
inline constexpr std::uint16_t VK_9 = 0x39;
inline constexpr std::uint16_t VK_A = 0x41;
inline constexpr std::uint16_t VK_Z = 0x5A;
inline constexpr std::uint16_t VK_MULTIPLY = 0x6A;
inline constexpr std::uint16_t VK_ADD = 0x6B;
inline constexpr std::uint16_t VK_SUBTRACT = 0x6D;
inline constexpr std::uint16_t VK_DECIMAL = 0x6E;
inline constexpr std::uint16_t VK_DIVIDE = 0x6F;
// Function keys are consecutive: Fn is VK_F1 + n - 1, so F10 is 0x70 + 9 = 0x79.
inline constexpr std::uint16_t VK_F1 = 0x70;
inline constexpr std::uint16_t VK_F10 = 0x79;
inline constexpr std::uint16_t VK_F24 = 0x87;
inline constexpr std::uint16_t VK_LSHIFT = 0xA0;
inline constexpr std::uint16_t VK_RSHIFT = 0xA1;
inline constexpr std::uint16_t VK_LCONTROL = 0xA2;
inline constexpr std::uint16_t VK_RCONTROL = 0xA3;
inline constexpr std::uint16_t VK_LMENU = 0xA4;
inline constexpr std::uint16_t VK_RMENU = 0xA5;
// The characters noted from here on are those of the US layout; other layouts can put different
// ones on these codes.
inline constexpr std::uint16_t VK_OEM_1 = 0xBA;       // ; :
inline constexpr std::uint16_t VK_OEM_PLUS = 0xBB;    // = +
inline constexpr std::uint16_t VK_OEM_COMMA = 0xBC;   // , <
inline constexpr std::uint16_t VK_OEM_MINUS = 0xBD;   // - _
inline constexpr std::uint16_t VK_OEM_PERIOD = 0xBE;  // . >
inline constexpr std::uint16_t VK_OEM_2 = 0xBF;       // / ?
inline constexpr std::uint16_t VK_OEM_3 = 0xC0;       // ` ~
inline constexpr std::uint16_t VK_OEM_4 = 0xDB;       // [ {
inline constexpr std::uint16_t VK_OEM_5 = 0xDC;       // \ |
inline constexpr std::uint16_t VK_OEM_6 = 0xDD;       // ] }
inline constexpr std::uint16_t VK_OEM_7 = 0xDE;       // ' "

}  // namespace kx
