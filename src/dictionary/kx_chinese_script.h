#pragma once
// Conversion of Chinese text between simplified and traditional characters.
// The conversion goes through a mapping service with the contract of a
// locale mapping (sizing call, then converting call); the default service maps
// character by character over built-in tables and keeps the text's length.
// Every failure of the service gives the input text back unchanged.
#include <string>
#include <string_view>

#include "common/kx_types.h"

namespace kx {

// dv_traditional converts to traditional characters; any other value to
// simplified characters.
std::u16string script_convert(std::u16string_view text, TkxDictionaryVariant variant);

// The mapping service. With a null dest it answers the length the result
// needs; otherwise it writes the result into dest (capacity dest_capacity
// units) and answers the number of units written. 0 or less means failure.
using TkxScriptMapFunction = int (*)(bool to_traditional, const char16_t* source, int source_length, char16_t* dest,
                                     int dest_capacity);

// The built-in service over the generated character tables.
int table_script_map(bool to_traditional, const char16_t* source, int source_length, char16_t* dest, int dest_capacity);

// Replaces the service (tests); nullptr restores table_script_map.
void set_script_map_function(TkxScriptMapFunction function);

}  // namespace kx
