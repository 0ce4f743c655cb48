// Reading the small value files of sysfs, strictly: anything odd is a failure.
#pragma once

#include <optional>
#include <string>

namespace kalorvik::acpi {

// The file's text without trailing white space, or nothing when the file is
// missing, unreadable, empty or longer than a value file can be. `error`,
// when given, receives the errno of a failure (0 for bad contents).
std::optional<std::string> ReadValueFile(const std::string& path, int* error = nullptr);

// A decimal integer, optionally negative, and nothing else.
std::optional<long long> ParseInteger(const std::string& text);

// A file holding one decimal integer within [low, high].
std::optional<long long> ReadIntegerFile(const std::string& path, long long low, long long high);

}  // namespace kalorvik::acpi
