// ferrodan-linewalk: walks small simulated lines through random line histories
// and checks after every station what must hold from station to station
// (WalkInvariants.h). Each history is drawn from its seed (the first --seed, then
// the next ones): a line of 2 or more slots in tester or U2A mode, faults drawn
// from the scenario keys, the stations in the line's order with rework and
// stations out of order, stops at named moments, drives taken out of their
// sockets and put back. A history whose invariants break is shrunk to the
// shortest history that still breaks one, and both are printed with the seed.
//
//   ferrodan-linewalk [--histories N] [--seed S] [--jobs J] [--without NAME,...]
//                     [--mode tester|u2a] [--max-slots N] [--repeat-every K]
//                     [--shrink-runs N] [--folder DIR] [--keep] [--list] [--verbose]
//
// Exit status: 0 every history held, 1 one broke an invariant, 2 bad input.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "line/LineFolder.h"
#include "line/walk/WalkHistory.h"
#include "line/walk/WalkRun.h"
#include "sim/Scenario.h"

namespace fs = std::filesystem;

namespace {

// The defaults here are repeated as text in Usage, so a change to one needs the other.
struct Options {
  int histories = 20;
  uint64_t seed = 1;
  int jobs = 2;
  walk::GenerateOptions generate;
  int repeatEvery = 5;  // every K-th history runs twice (0: none)
  int shrinkRuns = 80;
  std::string folder;
  bool keep = false;
  bool list = false;
  bool verbose = false;
};

// Returns the status it is given, so that main can end with it: help goes to standard output with
// 0, a bad command line to standard error with 2.
int Usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: ferrodan-linewalk [--histories N] [--seed S] [--jobs J] [--without NAME,...]\n"
               "                         [--mode tester|u2a] [--max-slots N] [--repeat-every K]\n"
               "                         [--shrink-runs N] [--folder DIR] [--keep] [--list] [--verbose]\n"
               "\n"
               "  --histories     how many histories (default 20), seeds S, S+1, ...\n"
               "  --seed          the first history's seed (default 1)\n"
               "  --jobs          histories run side by side (default 2)\n"
               "  --without       fault families and moves left out (--list names them)\n"
               "  --mode          every history in this mode (default: drawn)\n"
               "  --max-slots     slots of the largest line (default 3, at least 2)\n"
               "  --repeat-every  every K-th history runs twice and must give the same records\n"
               "                  (default 5; 0: none)\n"
               "  --shrink-runs   runs the shrinking of one failed history may take (default 80)\n"
               "  --folder        where the histories' tool folders go (default a new temporary one)\n"
               "  --keep          keeps the folders of the histories that held too\n"
               "  --list          lists the fault families and moves, then ends\n"
               "  --verbose       prints every history before its outcome\n"
               "\n"
               "exit status: 0 every history held, 1 one broke an invariant, 2 bad input\n");
  return status;
}

bool Number(const std::string& text, uint64_t& value) {
  // Only digits pass. std::stoull alone would also take leading blanks, a sign, or digits with
  // other text after them, so "-1" and "5x" are refused here first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoull(text);
  return true;
}

// Fills the options from left to right and stops at the first error. Help is only noted, so a bad
// argument after --help still ends in the error.
bool Parse(int argc, char** argv, Options& o, std::string& error, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves the loop's index on to the value, so the loop does not read it as an option of its
    // own. The next argument is taken whatever it looks like.
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      target = argv[++i];
      return true;
    };
    auto count = [&](int& target, int lo) {
      std::string text;
      uint64_t n = 0;
      if (!value(text)) return false;
      // The upper bound keeps the later cast to int in range. The lower bound is cast to unsigned,
      // so callers must not pass a negative one.
      if (!Number(text, n) || n < static_cast<uint64_t>(lo) || n > 1000000) {
        error = arg + " wants a number from " + std::to_string(lo) + ", not \"" + text + "\"";
        return false;
      }
      target = static_cast<int>(n);
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--histories") {
      if (!count(o.histories, 1)) return false;
    } else if (arg == "--seed") {
      if (!value(text)) return false;
      if (!Number(text, o.seed)) {
        error = "--seed wants a number, not \"" + text + "\"";
        return false;
      }
    } else if (arg == "--jobs") {
      if (!count(o.jobs, 1)) return false;
    } else if (arg == "--max-slots") {
      if (!count(o.generate.maxSlots, 2)) return false;
      // The shared check allows up to a million, so the tighter limit for slots is tested
      // separately.
      if (o.generate.maxSlots > 8) {
        error = "--max-slots is 2 to 8";
        return false;
      }
    } else if (arg == "--repeat-every") {
      if (!count(o.repeatEvery, 0)) return false;
    } else if (arg == "--shrink-runs") {
      if (!count(o.shrinkRuns, 0)) return false;
    } else if (arg == "--mode") {
      if (!value(text)) return false;
      if (text != "tester" && text != "u2a") {
        error = "--mode is tester or u2a, not \"" + text + "\"";
        return false;
      }
      // Set only when the option is given. Left unset, the mode is drawn for each history, and the
      // rerun line at the end names no mode.
      o.generate.u2a = text == "u2a";
    } else if (arg == "--without") {
      if (!value(text)) return false;
      std::stringstream names(text);
      // "a,b" gives two names. In "a,,b" the empty middle is looked up like any other name, while
      // a single trailing comma adds nothing.
      for (std::string name; std::getline(names, name, ',');) {
        bool known = false;
        for (const std::string& f : walk::FaultFamilies()) known = known || f == name;
        for (const char* m : walk::kMoves) known = known || name == m;
        if (!known) {
          error = "--without: no fault family or move \"" + name + "\" (see --list)";
          return false;
        }
        // Names are added to those already there, so the option can be given several times. The
        // printed rerun line relies on this.
        o.generate.without.insert(name);
      }
    } else if (arg == "--folder") {
      if (!value(o.folder)) return false;
    } else if (arg == "--keep") {
      o.keep = true;
    } else if (arg == "--list") {
      o.list = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

// Every key the fault families write must be a key of the scenario table.
bool FaultKeysKnown(std::string& error) {
  // Checked before any history runs, so a mismatch between the two tables ends as bad input and
  // not as a row of failed histories.
  const std::vector<sim::ScenarioKey> table = sim::ScenarioKeys();
  for (const std::string& key : walk::FaultKeys()) {
    bool found = false;
    // A key that belongs to the line as a whole does not count, even when its name matches.
    for (const sim::ScenarioKey& k : table) found = found || (!k.lineKey && k.key == key);
    if (!found) {
      error = "the fault key \"" + key + "\" is no scenario key";
      return false;
    }
  }
  return true;
}

// How one history ended. An empty list means that it held. The step stays -1 when no single step
// is to blame, as when two runs differ.
struct Verdict {
  uint64_t seed = 0;
  std::vector<std::string> broken;
  int failedStep = -1;
};

// Runs one history (twice when `twice`) and writes what broke to `file`.
Verdict Walk(const walk::History& h, const std::string& recipes, const std::string& folder, bool twice) {
  Verdict v;
  v.seed = h.seed;
  const walk::HistoryOutcome first = walk::RunHistory(h, recipes, folder + "/a");
  v.broken = first.broken;
  v.failedStep = first.failedStep;
  // A repeat is only worth its time when the first run held, since a broken history is already a
  // finding.
  if (v.broken.empty() && twice) {
    // The second run gets a folder of its own, so the files of both runs are there to compare.
    const walk::HistoryOutcome second = walk::RunHistory(h, recipes, folder + "/b");
    const std::string diff = walk::FirstDifference(first.digest, second.digest);
    if (!second.broken.empty()) {
      // Both messages must begin with "same seed", because Kind recognises them by that prefix.
      v.broken.push_back("same seed: the second run broke what the first kept: " + second.broken.front());
    } else if (!diff.empty()) {
      v.broken.push_back("same seed: the records differ " + diff);
    }
  }
  return v;
}

// The history's process hands its verdict to the parent through this file: the step on the first
// line, then one broken text per line. A history that held still writes "-1", which sets it apart
// from a process that died.
void WriteVerdict(const std::string& file, const Verdict& v) {
  std::ofstream out(file);
  out << v.failedStep << "\n";
  for (const std::string& b : v.broken) out << b << "\n";
}

Verdict ReadVerdict(const std::string& file, uint64_t seed) {
  Verdict v;
  v.seed = seed;
  std::ifstream in(file);
  std::string line;
  // Not even a first line means that the process ended before writing, which counts as a failure
  // of that history.
  if (!std::getline(in, line)) {
    v.broken.push_back("run: the history's process ended without a verdict");
    return v;
  }
  v.failedStep = std::atoi(line.c_str());
  while (std::getline(in, line))
    if (!line.empty()) v.broken.push_back(line);
  return v;
}

// Names a verdict by its first broken text alone. Shrinking compares these names, and the closing
// summary counts by them.
std::string Kind(const Verdict& v) {
  if (v.broken.empty()) return "";
  const std::string& b = v.broken.front();
  // The prefix is tested first because a second run's message can carry a whole "step N (station):
  // " text inside, from which InvariantOf would take the inner name.
  return b.rfind("same seed", 0) == 0 ? "same seed" : walk::InvariantOf(b);
}

// The shortest history that still breaks the same invariant.
walk::History Shrink(walk::History h, const Verdict& failed, const Options& o, const std::string& recipes,
                     const std::string& folder, Verdict& last) {
  // The kind is fixed at the start, so the search cannot drift from one broken invariant to
  // another.
  const std::string kind = Kind(failed);
  last = failed;
  const bool twice = kind == "same seed";
  // The run ended at the failed step, so the steps after it played no part. With failed step 2 of
  // 10 steps, the first 3 are kept. A difference between two runs names no step, so nothing is
  // cut.
  if (!twice && failed.failedStep >= 0 && static_cast<size_t>(failed.failedStep) + 1 < h.steps.size())
    h.steps.resize(static_cast<size_t>(failed.failedStep) + 1);
  int runs = 0;
  // A greedy search: each accepted candidate becomes the new history and its own candidates are
  // tried from the start. It ends when none of them breaks the same way, or when the runs are used
  // up.
  for (bool smaller = true; smaller && runs < o.shrinkRuns;) {
    smaller = false;
    for (const walk::History& candidate : walk::Shrinks(h)) {
      // With a limit of 80, the eightieth candidate still runs and the next one ends the search. A
      // candidate that runs twice counts once. A limit of 0 leaves only the cut above.
      if (runs++ >= o.shrinkRuns) break;
      const Verdict v = Walk(candidate, recipes, folder, twice);
      if (Kind(v) != kind) continue;
      // The candidates were derived from the history just replaced, so the loop must leave them
      // and derive new ones.
      h = candidate;
      if (!twice && v.failedStep >= 0 && static_cast<size_t>(v.failedStep) + 1 < h.steps.size())
        h.steps.resize(static_cast<size_t>(v.failedStep) + 1);
      // Kept in step with the history, so the caller prints the broken texts that belong to the
      // one returned.
      last = v;
      smaller = true;
      break;
    }
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  bool help = false;
  if (!Parse(argc, argv, o, error, help)) {
    std::fprintf(stderr, "ferrodan-linewalk: %s\n", error.c_str());
    return Usage(stderr, 2);
  }
  if (help) return Usage(stdout, 0);
  if (o.list) {
    std::printf("fault families:");
    for (const std::string& f : walk::FaultFamilies()) std::printf(" %s", f.c_str());
    std::printf("\nmoves:");
    for (const char* m : walk::kMoves) std::printf(" %s", m);
    std::printf("\n");
    return 0;
  }
  if (!FaultKeysKnown(error)) {
    std::fprintf(stderr, "ferrodan-linewalk: %s\n", error.c_str());
    return 2;
  }
  const std::string recipes = line::FindRecipeFolder("");
  if (recipes.empty()) {
    std::fprintf(stderr, "ferrodan-linewalk: no recipe set (data/recipes) found\n");
    return 2;
  }
  std::string root = o.folder;
  if (root.empty()) {
    // mkdtemp writes the chosen name over the X characters, so it needs a string it can change,
    // and the same string then holds the path.
    std::string pattern = (fs::temp_directory_path() / "ferrodan-linewalk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::fprintf(stderr, "ferrodan-linewalk: cannot make a folder\n");
      return 2;
    }
    root = pattern;
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  // Each step's process changes into its tool folder, from where a relative path would lead
  // elsewhere.
  root = fs::absolute(root, ec).string();
  std::printf("line walk: %d histories from seed %llu in %s\n", o.histories, static_cast<unsigned long long>(o.seed),
              root.c_str());
  std::fflush(stdout);

  std::map<pid_t, int> running;  // child -> history number
  std::vector<Verdict> verdicts(static_cast<size_t>(o.histories));
  auto folderOf = [&](int n) { return root + "/h" + std::to_string(o.seed + static_cast<uint64_t>(n)); };
  // Waits for whichever child ends next, so the outcome lines come in order of finishing. The
  // verdicts are stored by history number, which keeps the closing report in seed order.
  auto reap = [&]() {
    int raw = 0;
    const pid_t done = ::wait(&raw);
    if (done <= 0) return;
    const int n = running[done];
    running.erase(done);
    verdicts[static_cast<size_t>(n)] = ReadVerdict(folderOf(n) + "/verdict.txt", o.seed + static_cast<uint64_t>(n));
    const Verdict& v = verdicts[static_cast<size_t>(n)];
    std::printf("history %llu: %s\n", static_cast<unsigned long long>(v.seed),
                v.broken.empty() ? "held" : v.broken.front().c_str());
    std::fflush(stdout);
    // The folder of a failed history stays, so its files can be looked at afterwards.
    if (v.broken.empty() && !o.keep) fs::remove_all(folderOf(n), ec);
  };
  for (int n = 0; n < o.histories; ++n) {
    while (static_cast<int>(running.size()) >= o.jobs) reap();
    const walk::History h = walk::Generate(o.seed + static_cast<uint64_t>(n), o.generate);
    if (o.verbose) std::printf("%s", walk::Describe(h).c_str());
    // Flushed before the fork, or the child would inherit the buffered text and print it again.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      // With 5, the histories numbered 0, 5, 10 and so on run twice. Number 0 is among them for
      // any K above 0.
      const bool twice = o.repeatEvery > 0 && n % o.repeatEvery == 0;
      fs::create_directories(folderOf(n), ec);
      const Verdict v = Walk(h, recipes, folderOf(n), twice);
      WriteVerdict(folderOf(n) + "/verdict.txt", v);
      // The streams are flushed by hand because _exit does not do it. It also skips the exit
      // handlers and static destructors inherited from the parent.
      std::fflush(nullptr);
      ::_exit(0);
    }
    if (child < 0) {
      std::fprintf(stderr, "ferrodan-linewalk: cannot start a history\n");
      return 2;
    }
    running[child] = n;
  }
  while (!running.empty()) reap();

  int failed = 0;
  std::map<std::string, int> kinds;
  for (int n = 0; n < o.histories; ++n) {
    const Verdict& v = verdicts[static_cast<size_t>(n)];
    if (v.broken.empty()) continue;
    ++failed;
    ++kinds[Kind(v)];
    // The verdict file carries no history, so it is drawn again. This depends on the same seed and
    // options giving the same history.
    const walk::History h = walk::Generate(v.seed, o.generate);
    // With --histories 1 the seed becomes history number 0, which runs twice by default, so a
    // rerun can also show a difference between two runs.
    std::printf("\nFAILED seed %llu (rerun: --seed %llu --histories 1", static_cast<unsigned long long>(v.seed),
                static_cast<unsigned long long>(v.seed));
    // The options that shape the draw have to be repeated, or the seed could give another history.
    for (const std::string& w : o.generate.without) std::printf(" --without %s", w.c_str());
    if (o.generate.u2a) std::printf(" --mode %s", *o.generate.u2a ? "u2a" : "tester");
    if (o.generate.maxSlots != walk::GenerateOptions().maxSlots) std::printf(" --max-slots %d", o.generate.maxSlots);
    std::printf(")\n%s", walk::Describe(h).c_str());
    for (const std::string& b : v.broken) std::printf("  broken: %s\n", b.c_str());
    Verdict last;
    // Shrinking starts after all the children have ended and runs in this process, one failed
    // history at a time.
    const walk::History shortest = Shrink(h, v, o, recipes, root + "/shrink-" + std::to_string(v.seed), last);
    std::printf("shortest history that still breaks \"%s\":\n%s", Kind(v).c_str(), walk::Describe(shortest).c_str());
    for (const std::string& b : last.broken) std::printf("  broken: %s\n", b.c_str());
    std::fflush(stdout);
  }
  std::printf("\n%d of %d histories held", o.histories - failed, o.histories);
  for (const auto& [kind, count] : kinds) std::printf("; %d broke %s", count, kind.c_str());
  std::printf("\n");
  // Only a temporary folder made above is removed, and only when every history held. A folder
  // named by the user is left in place.
  if (!o.keep && failed == 0 && o.folder.empty()) fs::remove_all(root, ec);
  return failed == 0 ? 0 : 1;
}
