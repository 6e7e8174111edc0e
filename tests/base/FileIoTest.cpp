#include "base/FileIo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

// Root may write where nobody else may, so as root the cases that are about permissions run as
// the user "nobody", who then owns the files. Root keeps owner and group of another user's file,
// also a group that user is not in.
const bool AsRoot = ::geteuid() == 0;
constexpr uid_t Nobody = 65534;
constexpr gid_t NobodysGroup = 65534, OtherGroup = 100;

enum class TWriter { Privileged, Owner };

uid_t FileOwner() { return AsRoot ? Nobody : ::getuid(); }
gid_t FileGroup(TWriter writer) {
  if (!AsRoot) return ::getgid();
  return writer == TWriter::Privileged ? OtherGroup : NobodysGroup;
}

// Writes `bytes` to `path` in a child process with the given umask and identity; true when the
// replacement was made.
bool WriteInChild(const std::string& path, const std::string& bytes, mode_t mask, TWriter writer) {
  const pid_t child = fork();
  if (child == 0) {
    ::umask(mask);
    if (AsRoot && writer == TWriter::Owner &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NobodysGroup) != 0 || ::setuid(Nobody) != 0)) {
      _exit(2);
    }
    TAtomicFile file(path);
    _exit(file.Write(bytes.data(), bytes.size()) && file.Commit() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "child could not take its identity";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Text(const std::string& path) {
  const auto bytes = test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFile, ReplacementKeepsWhatTheUserSet) {
  struct TCase {
    const char* Name;
    mode_t OldMode;  // 0: there is no file yet
    TWriter Writer;
    mode_t Umask = 022;
    bool Succeeds = true;
    mode_t NewMode = 0;  // the old mode when 0
    mode_t FolderMode = 0755;
    bool ThroughLink = false;
    std::size_t NameLength = 8;
    bool InPlace = false;
    bool Leftovers = false;
  };
  const TCase cases[] = {
      {"0600 kept", 0600, TWriter::Privileged},
      {"0640 kept", 0640, TWriter::Privileged},
      {"0660 kept", 0660, TWriter::Privileged},
      {"new file under umask 077", 0, TWriter::Owner, 077, true, 0600},
      {"new file under umask 022", 0, TWriter::Owner, 022, true, 0644},
      {"through a link", 0640, TWriter::Privileged, 022, true, 0, 0755, true},
      {"read-only folder, writable file", 0644, TWriter::Owner, 022, true, 0, 0555, false, 8, true},
      {"read-only file", 0444, TWriter::Owner, 022, false},
      {"250-byte name", 0644, TWriter::Owner, 022, true, 0, 0755, false, 250},
      {"leftovers of a killed writer", 0644, TWriter::Owner, 022, true, 0, 0755, false, 8, false,
       true},
  };
  test::TTempDir tmp;
  ::chmod(tmp.Path().c_str(), 0755);
  const std::string oldText = "the old contents, longer than the new";
  const std::string newText = "new contents";
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = tmp / ("case" + std::to_string(n++) + "/");
    fs::create_directory(dir);
    // Where the bytes must end, and the name the writer is given.
    const std::string folder = c.ThroughLink ? dir + "real/" : dir;
    const std::string file = folder + std::string(c.NameLength, 'c');
    const std::string target = c.ThroughLink ? dir + "link" : file;
    if (c.ThroughLink) {
      fs::create_directory(folder);
      fs::create_symlink("real/" + std::string(c.NameLength, 'c'), target);
    }
    ino_t oldInode = 0;
    if (c.OldMode) {
      test::WriteBytes(file, test::Bytes(oldText));
      ASSERT_EQ(::chown(file.c_str(), FileOwner(), FileGroup(c.Writer)), 0);
      ::chmod(file.c_str(), c.OldMode);
      struct stat before {};
      ::stat(file.c_str(), &before);
      oldInode = before.st_ino;
    }
    // A killed writer's file, a running writer's (locked, here by this process), and names that
    // are not ours.
    const std::set<std::string> othersKept = {".kestrix-live01", ".kestrix-notes.txt",
                                              "cccccccc.Ab12Cd"};
    int liveFd = -1;
    if (c.Leftovers) {
      for (const auto& name : othersKept) test::WriteBytes(dir + name, test::Bytes("keep"));
      test::WriteBytes(dir + ".kestrix-dead01", test::Bytes("left behind"));
      liveFd = ::open((dir + ".kestrix-live01").c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      ASSERT_EQ(::fcntl(liveFd, F_OFD_SETLK, &lock), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), FileOwner(), FileGroup(c.Writer)), 0);
    ::chmod(folder.c_str(), c.FolderMode);

    EXPECT_EQ(WriteInChild(target, newText, c.Umask, c.Writer), c.Succeeds);

    ::chmod(folder.c_str(), 0755);
    if (liveFd >= 0) ::close(liveFd);
    EXPECT_EQ(Text(file), c.Succeeds ? newText : oldText);
    EXPECT_EQ(Mode(file), c.NewMode ? c.NewMode : c.OldMode);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (c.OldMode) {
      EXPECT_EQ(st.st_uid, FileOwner());
      EXPECT_EQ(st.st_gid, FileGroup(c.Writer));
      EXPECT_EQ(st.st_ino == oldInode, c.InPlace || !c.Succeeds);
    }
    if (c.ThroughLink) {
      EXPECT_TRUE(fs::is_symlink(target));
      EXPECT_EQ(Names(dir), (std::set<std::string>{"link", "real"}));
    }
    std::set<std::string> names = {fs::path(file).filename()};
    if (c.Leftovers) names.insert(othersKept.begin(), othersKept.end());
    EXPECT_EQ(Names(folder), names);
  }
}

// Every writer first clears the folder of dead writers' files, so writers in one folder look at
// each other's files all the time; a file being made must never be taken for a dead one.
TEST(AtomicFile, WritersInOneFolderNeverTakeEachOthersFilesForDead) {
  test::TTempDir tmp;
  constexpr int Writers = 3, Writes = 1500;
  pid_t children[Writers];
  for (int c = 0; c < Writers; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      const std::string target = tmp / ("clip" + std::to_string(c % 2));  // two share a file
      const std::string text = "writer " + std::to_string(c);
      int failed = 0;
      for (int n = 0; n < Writes; ++n)
        failed += !WriteFileAtomically(target, text.data(), text.size());
      _exit(std::min(failed, 255));
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writes that failed";
  }
  EXPECT_EQ(Names(tmp.Path()), (std::set<std::string>{"clip0", "clip1"})) << "nothing left behind";
}

}  // namespace
}  // namespace kestrix
