// A plain driver for the fuzz targets where libFuzzer is not at hand (g++ builds):
// runs every input of the corpus given (files, or folders of files), then a fixed
// number of inputs made from them by small random changes with a fixed seed, so a
// run is the same every time. A target reports a broken property by aborting.
//
//   fuzz_<name> [-runs=N] [-seed=S] <corpus file or folder>...
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Pieces the files' own syntax is made of, so that changes reach their rules.
const std::string_view kTokens[] = {"[",
                                    "]",
                                    "=",
                                    "\r\n",
                                    "\n",
                                    "\r",
                                    ";",
                                    "\"",
                                    "'",
                                    " ",
                                    "\t",
                                    "Results List",
                                    "Base Info",
                                    "Checksum",
                                    "Total Results",
                                    "Total",
                                    "Good",
                                    "Bad",
                                    "Results",
                                    "Pass",
                                    "TotalErrorCount",
                                    "ErrorList",
                                    "2147483647",
                                    "-2147483648",
                                    "99999999999",
                                    std::string_view("\0", 1)};

std::string Mutate(std::string input, std::mt19937& random) {
  const int changes = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < changes; ++i) {
    const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 5) {
      case 0:
        if (!input.empty()) input[at % input.size()] = static_cast<char>(random());
        break;
      case 1: input.insert(at, 1, static_cast<char>(random())); break;
      case 2:
        if (!input.empty()) input.erase(at % input.size(), 1 + random() % 8);
        break;
      case 3: input.insert(at, kTokens[random() % std::size(kTokens)]); break;
      default:
        if (!input.empty()) {
          const size_t from = random() % input.size();
          input.insert(at, input.substr(from, 1 + random() % 32));
        }
        break;
    }
  }
  return input;
}

bool ReadFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return got == 0;
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  unsigned seed = 1;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      runs = std::strtol(argv[i] + 6, nullptr, 10);
    } else if (std::strncmp(argv[i], "-seed=", 6) == 0) {
      seed = static_cast<unsigned>(std::strtoul(argv[i] + 6, nullptr, 10));
    } else {
      std::string text;
      if (DIR* folder = ::opendir(argv[i])) {
        std::vector<std::string> names;  // in name order, so a run is the same everywhere
        while (const dirent* entry = ::readdir(folder))
          if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
          if (ReadFile(std::string(argv[i]) + "/" + name, text)) corpus.push_back(text);
      } else if (ReadFile(argv[i], text)) {
        corpus.push_back(text);
      } else {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
    }
  }
  if (corpus.empty()) corpus.emplace_back();
  for (const std::string& input : corpus) Run(input);
  std::mt19937 random(seed);
  for (long i = 0; i < runs; ++i) Run(Mutate(corpus[random() % corpus.size()], random));
  std::printf("%zu corpus inputs and %ld changed inputs ran\n", corpus.size(), runs);
  return 0;
}
