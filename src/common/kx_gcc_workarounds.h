#pragma once
// GCC 12 warns -Wrestrict inside the standard library's string code when a
// short string literal replaces a string's contents (text = "x") or is put in
// front of a temporary string ("x" + make_text(), which inserts the literal
// at the front of the temporary): after inlining, the optimiser follows a
// length that cannot occur and reports an overlap of 2^63 bytes in memcpy
// (GCC bug 105329). The code is correct. These macros switch that one warning
// off around the statement that triggers it, on GCC 12 only; every other
// compiler sees nothing. A statement, not a part of one: a pragma inside a
// braced initializer list is not accepted, so a table row builds its text in
// a statement of its own before the table.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define KX_GCC12_BOGUS_RESTRICT_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define KX_GCC12_BOGUS_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define KX_GCC12_BOGUS_RESTRICT_BEGIN
#define KX_GCC12_BOGUS_RESTRICT_END
#endif
