// Where the platform's C runtime behaves differently from glibc's: number
// formatting with the platform's rounding, text-mode append, and text from
// outside made safe to show.
#pragma once

#include <cstddef>
#include <string>

// Writes `value` with `decimals` digits after the point ("%.f" is 0, "%.1f"
// is 1): the digits of the value's shortest round-trip decimal form, cut to
// `decimals`, the first dropped digit 5 or more rounding away from zero. A
// negative value keeps its sign even when it rounds to zero. Always
// zero-terminates (when size > 0) and cuts what does not fit; returns the
// length of the full text, as snprintf does. Exact for every finite double;
// NaN gives "nan", the infinities "inf" and "-inf". Decimals below 0 count as
// 0, above 1100 as 1100. Never allocates.
int CrtFormatFixed(char* buffer, std::size_t size, double value, int decimals);

// A text file opened for appending in the platform's text mode.
struct CRTFILE;

// Opens (creating if needed) `name` for appending; a final Ctrl-Z (0x1A) in
// the file is removed first. Null on failure, and for anything but a regular
// file (symlinks followed): a FIFO, a device or a socket is never written.
CRTFILE* CrtOpenAppend(const char* name);

// Appends `text`, each "\n" written as CR LF, in one write: the text is in the
// file whole or not at all. Returns 0 on success, -1 on failure.
int CrtWriteText(CRTFILE* file, const char* text);

// Closes the file. Returns 0 on success, -1 on failure.
int CrtClose(CRTFILE* file);

// Text from outside (an argument, the environment, a file name) as it may be
// put on a terminal: printable ASCII and well-formed, printable UTF-8 as they
// are, a backslash doubled, and every other byte (controls, C1 controls,
// bidirectional and zero-width characters, bytes that are not UTF-8) as
// \xHH. At most `limit` characters of `text` are shown; `shownBytes`, when
// not null, receives how many bytes of `text` those are, so that a caller can
// tell and say that the rest was cut. Null shows as empty.
std::string CrtEscapeText(const char* text, std::size_t limit, std::size_t* shownBytes = nullptr);

// The same in single quotes, for an argument or a path named in a message;
// text cut after `limit` characters is followed by how many bytes it had.
std::string CrtQuoteText(const char* text, std::size_t limit);

// Outside text for a message: CrtEscapeText, cut after 200 bytes of `text`
// with "..." after it.
std::string CrtShownText(const char* text);

// Writes one line to standard error, in one write: the program's name as it
// was started, ": ", `format` (no newline) filled in as printf does, a
// newline. Text from outside goes in through CrtShownText or CrtQuoteText; a
// control byte or a byte that is not UTF-8 that reaches the line anyway is
// written as \xHH, so nothing in a message can act on the terminal. Never
// waits (see the standard streams).
void CrtMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
