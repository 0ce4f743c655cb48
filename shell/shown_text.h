// Outside text (an argument, a path) as it may be put on a terminal: no
// control byte or invisible character reaches it, and long text is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` in single quotes: printable ASCII and printable UTF-8 as they are, a
// backslash doubled, every other byte as \xHH; cut after `limit` characters,
// saying how many bytes there were.
std::string ShownText(std::string_view text, std::size_t limit = 64);
