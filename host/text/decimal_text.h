// Decimal numbers as a user types them: seconds, volts.
#pragma once

#include <optional>
#include <string_view>

namespace vardek {

// The whole of `text` as a finite decimal number ("2.75", "5", "-1e3");
// nullopt for anything else, infinities and NaN included.
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace vardek
