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

TEST(SystemFactsTest, FoldersOfTheProgramAndTheCurrentFolder) {
  EXPECT_TRUE(FileExists(ProgramFolder() + "/test_platform"));
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  EXPECT_EQ(CurrentFolder(), dir.path());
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
