// Decimal forms of doubles for the JSON writer and the reader's messages.
//
// Both start from the shortest digit string that reads back to the same
// double, so a written number parses to exactly the value it came from.
#pragma once

#include <string>

namespace zandrel::json {

// Appends `d` as the writer prints a double: plain notation when the decimal
// exponent of its first digit lies in [-5, 16) ("0.00001", "1.5", "100.0",
// "1000000000000000.0"), scientific otherwise ("1e16", "1.5e-7", "1e300"),
// always with a decimal point or an exponent; "-0.0" for negative zero.
// Non-finite values have no JSON form and are written as "null".
void append_json_double(double d, std::string& out);

// Appends `d` in plain notation only, never with an exponent, and with ".0"
// added when no decimal point would show (1e20 gives
// "100000000000000000000.0", 1.5e-7 gives "0.00000015"). This is the form
// that "floating point `…`" in a reader message shows.
void append_plain_double(double d, std::string& out);

}  // namespace zandrel::json
