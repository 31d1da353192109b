// Deleting, copying, moving and renaming files and folder trees on a scratch tree.
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <system_error>

#include "util/fileops/FileTreeFixture.h"

namespace {

using util::CFileTreeOps;
using util::PromptAnswer;
using utiltest::PromptRecorder;
using FileTreeOpsTest = utiltest::FileTreeTest;

// Free names are tried in order: "Copy of a.txt", then "Copy (1) of a.txt", and so on upwards.
// With the plain name and both of those taken, the first copy gets number 2 and the second number
// 3, and the three files already there keep their contents.
TEST_F(FileTreeOpsTest, CopyOfAFileTakesTheNextFreeCopyName) {
  File("src/a.txt", "new");
  File("dst/a.txt", "0");
  File("dst/Copy of a.txt", "1");
  File("dst/Copy (1) of a.txt", "2");
  CFileTreeOps ops;
  EXPECT_TRUE(ops.Copy(P("src/a.txt"), P("dst")));
  // The destination here is a file, not a folder. Without SetOverwrite the copy goes beside it
  // under the next free name instead of replacing it.
  EXPECT_TRUE(ops.Copy(P("src/a.txt"), P("dst/a.txt"))) << "onto an existing file";
  EXPECT_EQ(Tree("dst"), (std::map<std::string, std::string>{{"a.txt", "0"},
                                                             {"Copy of a.txt", "1"},
                                                             {"Copy (1) of a.txt", "2"},
                                                             {"Copy (2) of a.txt", "new"},
                                                             {"Copy (3) of a.txt", "new"}}));
  EXPECT_EQ(dir.read("src/a.txt"), "new");
}

TEST_F(FileTreeOpsTest, CopyOfAFolderTakesTheWholeTreeWithModesAndTimes) {
  File("a/one.txt", "1");
  // The explicit length keeps the NUL and the 0xFF byte in the contents. Built from the bare
  // literal, the string would stop at the NUL and hold only "2", so a copy that treats contents as
  // text would go unnoticed.
  File("a/sub/two.txt", std::string("2\0\xff", 3));
  File("a/sub/deeper/three.txt", "3");
  // A folder with no files in it shows that folders are made for their own sake and not just as
  // the parents of copied files.
  Folder("a/sub/empty");
  ReadOnly("a/sub/two.txt");
  Folder("dst");
  CFileTreeOps ops;
  ASSERT_TRUE(ops.Copy(P("a"), P("dst"))) << ops.LastErrorText();
  // Tree keys are relative to the folder it is given, so the copy and its source can be compared
  // directly.
  EXPECT_EQ(Tree("dst/a"), Tree("a"));
  EXPECT_TRUE(IsReadOnly("dst/a/sub/two.txt"));
  struct stat from {
  }, to{};
  ASSERT_EQ(::stat(P("a/one.txt").c_str(), &from), 0);
  ASSERT_EQ(::stat(P("dst/a/one.txt").c_str(), &to), 0);
  // Both parts of the time are compared, since a copy that kept whole seconds only would pass the
  // first check and fail the second.
  EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
  EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);

  // A second copy merges into the folder it made, every taken name becoming a copy.
  ASSERT_TRUE(ops.Copy(P("a"), P("dst")));
  auto tree = Tree("dst/a");
  EXPECT_EQ(tree.count("Copy of one.txt"), 1u);
  EXPECT_EQ(tree.count("sub/Copy of two.txt"), 1u);
  EXPECT_EQ(tree.count("sub/deeper/Copy of three.txt"), 1u);
  // Folders are merged and files are not: sub, sub/deeper and sub/empty are reused, so the second
  // copy adds just the three renamed files.
  EXPECT_EQ(tree.size(), Tree("a").size() + 3);
}

TEST_F(FileTreeOpsTest, AFolderNeverGoesIntoItsOwnTree) {
  File("a/f.txt");
  File("a/b/c/g.txt");
  // The link's own path does not begin with the source's path, so comparing the paths as text
  // would miss that it leads to a/b, inside the source.
  Link("into_a", P("a/b"));
  Folder("a2");
  const auto before = Tree();
  // Different spellings of the source itself or of a folder below it: with a trailing slash,
  // through "..", and through a symbolic link.
  const std::string destinations[] = {P("a"), P("a/"), P("a/b"), P("a/b/c"), P("a/b/../b"), P("into_a")};
  for (bool move : {false, true}) {
    for (const std::string& to : destinations) {
      // A new object for each case, because a failure's text stays until the next failure and
      // could otherwise answer for a later case.
      CFileTreeOps ops;
      EXPECT_FALSE(move ? ops.Move(P("a"), to) : ops.Copy(P("a"), to)) << to;
      EXPECT_EQ(ops.LastErrorText(), "Wrong operation") << to;
      // The refusal comes from the class's own check before any system call fails, so there is a
      // text but no system error code.
      EXPECT_EQ(ops.LastErrorCode(), 0u);
      EXPECT_EQ(Tree(), before) << (move ? "move into " : "copy into ") << to;
    }
  }
  // A sibling whose name merely begins with the source's name is another folder.
  CFileTreeOps ops;
  EXPECT_TRUE(ops.Copy(P("a"), P("a2"))) << ops.LastErrorText();
  EXPECT_EQ(Tree("a2/a"), Tree("a"));
}

TEST_F(FileTreeOpsTest, AFolderCopiedOrMovedIntoItsParentIsLeftAlone) {
  File("a/b/f.txt");
  const auto before = Tree();
  CFileTreeOps ops;
  // The target would be a/b, the very place the source is in. Unlike a copy into its own tree,
  // this counts as success, and no "Copy of b" appears.
  EXPECT_TRUE(ops.Copy(P("a/b"), P("a")));
  EXPECT_TRUE(ops.Copy(P("a/b/"), P("a/")));
  EXPECT_TRUE(ops.Move(P("a/b"), P("a")));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(ops.LastErrorText(), "No error");
}

TEST_F(FileTreeOpsTest, FailuresKeepTheirTextAndCode) {
  File("a/f.txt");
  File("file.txt");
  Folder("dst");
  // A link that points at itself exists but cannot be resolved, which gives ELOOP rather than a
  // missing path.
  Link("loop", P("loop"));
  Folder("pipes");
  ASSERT_EQ(::mkfifo(P("pipes/fifo").c_str(), 0666), 0);
  // The expected text is taken from the system at run time, so the test does not depend on one C
  // library's wording.
  const auto sys = [](int e) { return std::system_category().message(e); };
  // A code of 0 goes with a text of the class's own; where a system call failed, the text and the
  // code both come from its errno.
  struct Case {
    std::string source, destination, text;
    uint32_t code;
  } cases[] = {
      {P("missing"), P("dst"), P("missing") + " not found", 0},
      {P("a"), P("missing"), P("missing") + " not found", 0},
      {P("a"), P("file.txt"), "Wrong operation", 0},
      // Paths that cannot be read fail with the system's error, never as copied.
      {P("loop"), P("dst"), sys(ELOOP), ELOOP},
      {P("a"), P("loop"), sys(ELOOP), ELOOP},
      // A pipe is not read (that could wait for ever).
      {P("pipes"), P("dst"), P("pipes/fifo") + " is not a regular file", 0},
  };
  // The six cases share dst, so file.txt is copied into it six times, and the later rounds succeed
  // by taking copy names.
  for (const Case& c : cases) {
    CFileTreeOps ops;
    EXPECT_EQ(ops.LastErrorText(), "No error");
    EXPECT_FALSE(ops.Copy(c.source, c.destination)) << c.source << " -> " << c.destination;
    EXPECT_EQ(ops.LastErrorText(), c.text);
    EXPECT_EQ(ops.LastErrorCode(), c.code) << c.text;
    // A later success leaves the last failure as it was.
    EXPECT_TRUE(ops.Copy(P("file.txt"), P("dst")));
    EXPECT_EQ(ops.LastErrorText(), c.text);
  }
  CFileTreeOps ops;
  EXPECT_FALSE(ops.Delete(P("missing")));
  // Deleting a missing path reports the system's ENOENT, whereas copying one gives the "not found"
  // text with code 0.
  EXPECT_EQ(ops.LastErrorCode(), static_cast<uint32_t>(ENOENT));
}

TEST_F(FileTreeOpsTest, ReadOnlyFilesGoOnlyWhenTheOperatorSaysYes) {
  // The answer governs only the read-only a.txt. The plain b.txt goes unless Cancel ends the whole
  // run first, so No leaves one file and Cancel leaves both.
  struct Case {
    PromptAnswer answer;
    bool aLeft, bLeft;
  } cases[] = {
      {PromptAnswer::Yes, false, false},
      {PromptAnswer::No, true, false},
      {PromptAnswer::Cancel, true, true},  // stops before b.txt
  };
  // Each round must end with t gone, since the next one builds the same files again. Yes removes
  // it at once; the other answers need the second, unasked delete below.
  for (const Case& c : cases) {
    File("t/a.txt");
    File("t/b.txt");
    ReadOnly("t/a.txt");
    PromptRecorder prompt;
    prompt.answer = c.answer;
    CFileTreeOps ops(prompt.Prompt());
    // A refused or cancelled file is not a failure: Delete still returns true, and Skipped() is
    // what tells the caller that something stayed.
    EXPECT_TRUE(ops.Delete(P("t"))) << ops.LastErrorText();
    // The recorder stores two strings for each question, the message and the title, so two entries
    // mean one question. The message is compared letter for letter.
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{"a.txt is read olny. Do you want delete it?", "Warning"}));
    EXPECT_EQ(Exists("t/a.txt"), c.aLeft);
    EXPECT_EQ(Exists("t/b.txt"), c.bLeft);
    // The folder can go only once it is empty, so it stays exactly when a.txt stays.
    EXPECT_EQ(Exists("t"), c.aLeft);
    EXPECT_EQ(ops.Skipped(), c.aLeft);
    EXPECT_EQ(ops.LastErrorCode(), 0u);
    if (c.answer == PromptAnswer::Yes) continue;
    EXPECT_TRUE(IsReadOnly("t/a.txt")) << "a refused file keeps its attribute";
    // The same recorder, still set to No or Cancel, is handed in. Had it been consulted the file
    // would have stayed, so the delete succeeding shows that the flag bypasses it.
    CFileTreeOps unasked(prompt.Prompt());
    unasked.SetAskBeforeReadOnly(false);
    EXPECT_TRUE(unasked.Delete(P("t")));
    EXPECT_FALSE(Exists("t"));
    EXPECT_EQ(prompt.asked.size(), 2u) << "not asked again";
  }
  // With no prompt handed in, a read-only file stays.
  File("u/a.txt");
  ReadOnly("u/a.txt");
  CFileTreeOps silent;
  EXPECT_TRUE(silent.Delete(P("u")));
  EXPECT_TRUE(Exists("u/a.txt"));
}

TEST_F(FileTreeOpsTest, MoveNeverAsksAndKeepsTheAskFlag) {
  File("src/ro.txt", "r");
  ReadOnly("src/ro.txt");
  File("m/a/1.txt", "1");
  File("m/a/s/2.txt", "2");
  ReadOnly("m/a/s/2.txt");
  Folder("dst");
  PromptRecorder prompt;
  CFileTreeOps ops(prompt.Prompt());
  // Both moves include a read-only file, one given directly and one deep in a folder, so any
  // question on the way would show up in the recorder.
  EXPECT_TRUE(ops.Move(P("src/ro.txt"), P("dst"))) << ops.LastErrorText();
  EXPECT_TRUE(ops.Move(P("m/a"), P("dst"))) << ops.LastErrorText();
  EXPECT_TRUE(prompt.asked.empty());
  // The flag is on by default, and a move must leave it as the caller had it, or later deletes
  // with this object would stop asking.
  EXPECT_TRUE(ops.AskBeforeReadOnly());
  EXPECT_EQ(Tree("src"), (std::map<std::string, std::string>{}));
  EXPECT_EQ(Tree("m"), (std::map<std::string, std::string>{}));
  EXPECT_EQ(Tree("dst"),
            (std::map<std::string, std::string>{
                {"ro.txt", "r"}, {"a", "<folder>"}, {"a/1.txt", "1"}, {"a/s", "<folder>"}, {"a/s/2.txt", "2"}}));
  EXPECT_TRUE(IsReadOnly("dst/ro.txt"));

  EXPECT_FALSE(ops.Move(P("src/gone.txt"), P("dst")));
  EXPECT_TRUE(ops.AskBeforeReadOnly()) << "restored after a failed move";
}

TEST_F(FileTreeOpsTest, AFileIsNeverMovedOntoItself) {
  File("d/f.txt", "keep");
  File("d/sub/g.txt", "g");
  Link("to_d", P("d"));
  // A link inside d to a file in d: its name differs from f.txt, but it leads to the same file.
  Link("d/to_f", P("d/f.txt"));
  // A hard link gives one file two unrelated names, and resolving paths cannot show that. Only the
  // file's identity on disk reveals that hard.txt and d/f.txt are the same.
  ASSERT_EQ(::link(P("d/f.txt").c_str(), P("hard.txt").c_str()), 0);
  const auto before = Tree();
  struct Case {
    std::string from, to;
  };
  const Case cases[] = {
      {P("d/f.txt"), P("d")},    {P("d/f.txt"), P("d/")},       {P("d/f.txt"), P("d/.")},
      {P("d/f.txt"), P("to_d")}, {P("d/f.txt"), P("d/sub/..")}, {P("d/f.txt"), P("d/f.txt")},
      {P("to_d/f.txt"), P("d")}, {P("d/to_f"), P("d")},         {P("hard.txt"), P("d/f.txt")},
  };
  // Both modes carry a risk: overwriting could destroy the only contents, and without it the
  // free-name rule could turn the move into a rename to "Copy of f.txt". The refusal has to come
  // before either.
  for (bool overwrite : {true, false}) {
    for (const Case& c : cases) {
      CFileTreeOps ops;
      ops.SetOverwrite(overwrite);
      EXPECT_FALSE(ops.Move(c.from, c.to)) << c.from << " -> " << c.to;
      EXPECT_EQ(ops.LastErrorText(), "Wrong operation") << c.from << " -> " << c.to;
      EXPECT_EQ(Tree(), before) << c.from << " -> " << c.to << (overwrite ? " overwriting" : "");
    }
  }
  // Into another folder it still goes, over a file of the same name when told to.
  File("e/f.txt", "old");
  CFileTreeOps ops;
  ops.SetOverwrite(true);
  EXPECT_TRUE(ops.Move(P("d/f.txt"), P("e"))) << ops.LastErrorText();
  EXPECT_EQ(dir.read("e/f.txt"), "keep");
  EXPECT_FALSE(Exists("d/f.txt"));
}

TEST_F(FileTreeOpsTest, RenameNeverReplaces) {
  File("a.txt", "A");
  File("b.txt", "B");
  File("f/x.txt", "X");
  Folder("g");
  CFileTreeOps ops;
  // The system's plain rename replaces an existing file without a word, so an existing target has
  // to be refused explicitly.
  EXPECT_FALSE(ops.Rename(P("a.txt"), P("b.txt")));
  EXPECT_EQ(ops.LastErrorCode(), static_cast<uint32_t>(EEXIST));
  // The target g is an empty folder, which a plain POSIX rename would also replace.
  EXPECT_FALSE(ops.Rename(P("f"), P("g")));
  EXPECT_TRUE(ops.Rename(P("a.txt"), P("c.txt")));
  EXPECT_TRUE(ops.Rename(P("f"), P("g/f")));
  EXPECT_EQ(Tree(), (std::map<std::string, std::string>{
                        {"b.txt", "B"}, {"c.txt", "A"}, {"g", "<folder>"}, {"g/f", "<folder>"}, {"g/f/x.txt", "X"}}));
}

TEST_F(FileTreeOpsTest, DeleteRemovesLinksAndNeverWhatTheyPointAt) {
  File("outside/keep.txt", "k");
  File("outside/sub/k2.txt", "k2");
  // The link's target is made read-only so that following the link would raise a question, which
  // the check on the recorder would catch.
  ReadOnly("outside/keep.txt");
  File("victim/own.txt");
  Link("victim/to_folder", P("outside"));
  Link("victim/to_file", P("outside/keep.txt"));
  Link("top_link", P("outside"));
  const auto outside = Tree("outside");
  PromptRecorder prompt;
  prompt.answer = PromptAnswer::No;
  CFileTreeOps ops(prompt.Prompt());
  EXPECT_TRUE(ops.Delete(P("victim")));
  // Here the path handed to Delete is itself a link, not an entry met while walking a folder.
  EXPECT_TRUE(ops.Delete(P("top_link")));
  EXPECT_FALSE(Exists("victim"));
  EXPECT_FALSE(Exists("top_link"));
  EXPECT_EQ(Tree("outside"), outside);
  EXPECT_TRUE(prompt.asked.empty()) << "a link is not a read-only file";
}

TEST_F(FileTreeOpsTest, LinksInATreeAreCopiedAndMovedAsLinks) {
  File("outside/keep.txt", "k");
  File("tree/own.txt", "o");
  Link("tree/to_outside", P("outside"));
  // Relative link text leads elsewhere once copied: from copy/tree, "../outside/keep.txt" means
  // copy/outside, which does not exist. The copy must still match its source.
  Link("tree/to_file", "../outside/keep.txt");
  // Opening the target of this link would fail, so the copy can succeed only by making a new link.
  Link("tree/dangling", "nowhere");
  // This one leads to the folder that holds both tree and copy. Following it would bring the walk
  // back to tree again and again.
  Link("tree/sub_loop", "..");
  Folder("copy");
  Folder("moved");
  const auto outside = Tree("outside");
  const auto tree = Tree("tree");
  CFileTreeOps ops;
  ASSERT_TRUE(ops.Copy(P("tree"), P("copy"))) << ops.LastErrorText();
  EXPECT_EQ(Tree("copy/tree"), tree);
  ASSERT_TRUE(ops.Move(P("tree"), P("moved"))) << ops.LastErrorText();
  EXPECT_EQ(Tree("moved/tree"), tree);
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(Tree("outside"), outside) << "nothing deleted through a link";
}

TEST_F(FileTreeOpsTest, OverwriteReplacesWholeButNeverAReadOnlyFile) {
  File("s.txt", "new");
  File("d.txt", "old");
  File("ro.txt", "kept");
  ReadOnly("ro.txt");
  CFileTreeOps ops;
  ops.SetOverwrite(true);
  EXPECT_TRUE(ops.Copy(P("s.txt"), P("d.txt")));
  // Permission to overwrite does not cover a read-only target. The copy fails with EACCES and does
  // not fall back to a free name.
  EXPECT_FALSE(ops.Copy(P("s.txt"), P("ro.txt")));
  EXPECT_EQ(ops.LastErrorCode(), static_cast<uint32_t>(EACCES));
  EXPECT_EQ(Tree(), (std::map<std::string, std::string>{{"s.txt", "new"}, {"d.txt", "new"}, {"ro.txt", "kept"}}));

  // A folder copied again replaces its files and links in place.
  File("t/f.txt", "1");
  Link("t/l", "f.txt");
  Folder("d");
  ASSERT_TRUE(ops.Copy(P("t"), P("d")));
  // The changed contents tell a real replacement from a file merely left in place.
  File("t/f.txt", "2");
  ASSERT_TRUE(ops.Copy(P("t"), P("d"))) << ops.LastErrorText();
  // Equal trees also rule out any "Copy of" entries. The link has to be replaced too, since a new
  // link cannot be made over an existing name.
  EXPECT_EQ(Tree("d/t"), Tree("t"));
}

}  // namespace
