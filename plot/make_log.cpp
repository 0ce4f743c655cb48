// Writes a made-up kalor.log in the program's format, one line a second: a
// machine that warms by day and under bursts of load, with the trip points
// of a laptop (critical 100, passive 85, active 70 °C). For the benchmark
// and the README's picture; the same arguments give the same bytes.
//   kalorvik_make_log FILE SECONDS END   (END: the epoch second after the last line)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// "-12.3" from tenths.
char* PutTenths(char* p, long tenths) {
  if (tenths < 0) {
    *p++ = '-';
    tenths = -tenths;
  }
  char digits[24];
  int n = 0;
  long whole = tenths / 10;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (n > 0) *p++ = digits[--n];
  *p++ = '.';
  *p++ = static_cast<char>('0' + tenths % 10);
  return p;
}

char* PutTwo(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kalorvik_make_log FILE SECONDS END\n");
    return 2;
  }
  const long long seconds = std::atoll(argv[2]);
  const long long end = std::atoll(argv[3]);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || seconds < 0) {
    std::perror(argv[1]);
    return 1;
  }
  tzset();
  std::vector<char> buffer(1 << 22);
  char* p = buffer.data();
  std::uint64_t random = 88172645463325252ULL;
  double load = 0;  // degrees a burst of work adds, decaying
  std::tm tm{};
  for (long long i = 0; i < seconds; ++i) {
    const std::time_t t = static_cast<std::time_t>(end - seconds + i);
    if (i == 0 || t % 60 == 0) {
      localtime_r(&t, &tm);
    } else if (++tm.tm_sec == 60) {
      localtime_r(&t, &tm);
    }
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    if (random % 5400 == 0) load = 28 + static_cast<double>(random % 1000) / 100;
    load *= 0.9985;
    const double day = std::sin(2 * M_PI * (static_cast<double>(t % 86400) - 6 * 3600) / 86400);
    const double noise = static_cast<double>(static_cast<int>(random >> 40) % 9 - 4) / 10;
    const long current = std::lround((46 + 6 * day + load + noise) * 10);
    p = PutTenths(p, current);
    for (const char* trips = " 100.0 85.0 70.0 "; *trips != '\0'; ++trips) *p++ = *trips;
    p = PutTwo(p, tm.tm_mday);
    *p++ = '.';
    p = PutTwo(p, tm.tm_mon + 1);
    *p++ = '.';
    p = PutTwo(p, (tm.tm_year + 1900) / 100);
    p = PutTwo(p, (tm.tm_year + 1900) % 100);
    *p++ = ' ';
    p = PutTwo(p, tm.tm_hour);
    *p++ = ':';
    p = PutTwo(p, tm.tm_min);
    *p++ = ':';
    p = PutTwo(p, tm.tm_sec);
    *p++ = '\r';
    *p++ = '\n';
    if (p - buffer.data() > static_cast<long>(buffer.size()) - 256) {
      std::fwrite(buffer.data(), 1, static_cast<std::size_t>(p - buffer.data()), out);
      p = buffer.data();
    }
  }
  std::fwrite(buffer.data(), 1, static_cast<std::size_t>(p - buffer.data()), out);
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
