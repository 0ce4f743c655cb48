// The title's text: the span and the zones from the C library's local time,
// the values rounded as the program's window title rounds them.
#include "plot_title.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "crt.h"

namespace kalorvik {
namespace {

// ISO 8859-2's characters from 0xA0 on, as Unicode code points.
constexpr char16_t kLatin2[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD,
    0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7, 0x00B8, 0x0161, 0x015F, 0x0165,
    0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9,
    0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A,
    0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The code point of the UTF-8 character at text[*at], moving past it; -1
// (past one byte) for a byte that does not start a well-formed one.
long NextCodePoint(const std::string& text, std::size_t* at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  int length = lead < 0x80                    ? 1
               : lead >= 0xC2 && lead <= 0xDF ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return -1;
  }
  long code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(*at + i);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    code = code << 6 | (next & 0x3F);
  }
  // Overlong forms, surrogates and what lies past Unicode.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    ++*at;
    return -1;
  }
  *at += length;
  return code;
}

std::tm Local(std::int64_t t) {
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return tm;
}

std::string Format(const std::tm& tm, const char* format) {
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

// The zone names in use over [from, to], in the order they come: looked at
// once a day and at the end, which no change of summer time slips between
// (over centuries, a few thousand times, at days that fall in every season).
std::string Zones(std::int64_t from, std::int64_t to) {
  std::vector<std::string> names;
  std::string shown;
  const std::int64_t step = std::max<std::int64_t>(86400, (to - from) / 4096);
  for (std::int64_t t = from; names.size() < 4; t += step) {
    const std::string name = Format(Local(t < to ? t : to), "%Z");
    bool known = false;
    for (const std::string& n : names) known = known || n == name;
    if (!known) {
      names.push_back(name);
      shown += (shown.empty() ? "" : "/") + name;
    }
    if (t >= to) break;
  }
  return shown;
}

// Between the name and the values; and the least of a name kept when the
// values are very wide.
constexpr std::string_view kGap = "   ";
constexpr std::size_t kLeastName = 12;

std::string Whole(double value) {
  char text[400];
  CrtFormatFixed(text, sizeof text, value, 0);
  return text;
}

// The name cut to `width`: leading folders left out first ("…/state/kalor.log"),
// and a last part too long even alone cut in its middle.
std::string CutName(const std::string& name, std::size_t width) {
  if (name.size() <= width) return name;
  for (std::size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1))
    if (name.size() - slash + 1 <= width) return kTitleEllipsis + name.substr(slash);
  const std::size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.size() <= width) return last;
  if (width < 2) return std::string(width, kTitleEllipsis);
  const std::size_t tail = (width - 1) / 2, head = width - 1 - tail;
  return last.substr(0, head) + kTitleEllipsis + last.substr(last.size() - tail);
}

}  // namespace

std::string FontText(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const long code = NextCodePoint(text, &at);
    char c = '?';
    if (code >= 0x20 && code < 0x7F) {
      c = static_cast<char>(code);
    } else if (code >= 0xA0) {
      for (int i = 0; i < 96; ++i)
        if (kLatin2[i] == code) c = static_cast<char>(0xA0 + i);
    }
    shown += c;
  }
  return shown;
}

PlotTitle MakeTitle(const PlotData& data, const std::string& logName, int width) {
  const std::size_t most = width > 0 ? static_cast<std::size_t>(width) : 0;
  const auto fit = [most](const std::string& line) {
    return line.size() <= most ? line : most == 0 ? "" : line.substr(0, most - 1) + kTitleEllipsis;
  };
  PlotTitle title;
  const std::string values = "current: min " + Whole(data.CurrentLowest()) + ", mean " + Whole(data.CurrentMean()) +
                             ", max " + Whole(data.CurrentHighest()) +
                             " \xB0"
                             "C";
  const std::size_t room = most > values.size() + kGap.size() ? most - values.size() - kGap.size() : 0;
  title.name = fit(CutName(FontText(logName), std::max(room, kLeastName)) + std::string(kGap) + values);

  const std::tm first = Local(data.Earliest()), last = Local(data.Latest());
  std::string span = Format(first, "%d.%m.%Y %H:%M:%S");
  if (data.Latest() != data.Earliest()) {
    const bool oneDay = first.tm_year == last.tm_year && first.tm_mon == last.tm_mon && first.tm_mday == last.tm_mday;
    span += " - " + Format(last, oneDay ? "%H:%M:%S" : "%d.%m.%Y %H:%M:%S");
  }
  title.span = fit(span + " " + FontText(Zones(data.Earliest(), data.Latest())));
  return title;
}

}  // namespace kalorvik
