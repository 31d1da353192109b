// Host facts that name files and pick the language.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/SystemFacts.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

TEST(SystemFactsTest, ComputerNameIsTheHostNameUpperCaseAtMostFifteen) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string name = ComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  for (size_t i = 0; i < name.size(); ++i) EXPECT_EQ(name[i], std::toupper(static_cast<unsigned char>(host[i])));
}

// The program's own folder is the tool folder it was started in, wherever its file
// lies: an installed program's file is in <prefix>/bin, which is no tool folder.
TEST(SystemFactsTest, TheProgramFolderIsTheCurrentFolderNotTheExecutables) {
  const std::string executable = ExecutableFolder();
  EXPECT_TRUE(FileExists(executable + "/test_platform"));
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  EXPECT_EQ(CurrentFolder(), dir.path());
  EXPECT_EQ(ProgramFolder(), dir.path());
  EXPECT_EQ(ExecutableFolder(), executable);
}

TEST(SystemFactsTest, LanguageIdFromLang) {
  const struct {
    const char* lang;
    unsigned id;
  } cases[] = {
      {"zh_TW.UTF-8", 1028}, {"zh_HK.Big5", 1028},  {"zh_CN.UTF-8", 2052}, {"ZH_cn", 2052},
      {"zh_SG.UTF-8", 1033}, {"en_US.UTF-8", 1033}, {"C", 1033},           {"", 1033},
      {nullptr, 1033},
  };
  for (const auto& c : cases) {
    testsupport::ScopedEnv env("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
    EXPECT_EQ(UserLanguageId(), c.id) << (c.lang ? c.lang : "(unset)");
  }
}

}  // namespace
