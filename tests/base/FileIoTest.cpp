#include "base/FileIo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "base/UniqueFd.h"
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

// Whether `check` holds for the user nobody (asked in a child that takes that identity).
template <typename TCheck>
bool RunsAsNobody(TCheck check) {
  const pid_t child = fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(NobodysGroup) != 0 || ::setuid(Nobody) != 0)
      _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Large writes go to the kernel a piece at a time: every piece lands at its own offset, also
// for a write that starts part way into the file.
bool DescriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A descriptor has one owner at a time and is closed once, by the last.
TEST(UniqueFd, ClosesOnceWhateverPathItTakes) {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    TUniqueFd first(fd);
    TUniqueFd second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    TUniqueFd third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), fd);
    EXPECT_TRUE(DescriptorOpen(fd));
  }
  EXPECT_FALSE(DescriptorOpen(fd));

  fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  TUniqueFd replaced(fd);
  const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  replaced.Reset(next);  // the one held before is closed
  EXPECT_FALSE(DescriptorOpen(fd));
  EXPECT_TRUE(replaced.Close());
  EXPECT_FALSE(DescriptorOpen(next));
  EXPECT_TRUE(replaced.Close());  // nothing held: nothing to close again

  fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  TUniqueFd released(fd);
  EXPECT_EQ(released.Release(), fd);
  released.Reset();
  EXPECT_TRUE(DescriptorOpen(fd));  // the caller's now
  ::close(fd);
}

// Why a read failed, as the user is told it.
TEST(ReadFile, ErrorNamesTheCause) {
  test::TTempDir dir;
  TReadFile file;
  EXPECT_FALSE(file.Open(dir / "missing"));
  EXPECT_EQ(file.Error(), ENOENT);
  EXPECT_EQ(CannotReadText(dir / "missing", file.Error()),
            "Cannot read " + (dir / "missing") + ": No such file or directory");
  EXPECT_FALSE(file.Open(dir.Path()));
  EXPECT_EQ(file.Error(), 0);  // a folder is no file to read; nothing failed
  test::WriteBytes(dir / "short", test::Bytes("abcdef"));
  ASSERT_TRUE(file.Open(dir / "short"));
  ::truncate((dir / "short").c_str(), 2);
  char bytes[6];
  EXPECT_FALSE(file.ReadExact(bytes, sizeof bytes));
  EXPECT_EQ(CannotReadText("f", file.Error()),
            "Cannot read f: the file is shorter than when it was opened");
}

TEST(AtomicFile, LargeWritesArriveWhole) {
  test::TTempDir tmp;
  const std::string path = tmp / "large";
  std::string bytes(3 * (std::size_t{1} << 20) + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  const std::string patch(std::size_t{1} << 20, 'x');
  TAtomicFile file(path);
  ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
  ASSERT_TRUE(file.WriteAt(1000, patch.data(), patch.size()));
  ASSERT_TRUE(file.Commit());
  bytes.replace(1000, patch.size(), patch);
  EXPECT_TRUE(Text(path) == bytes);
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

// A folder that takes no new file, with a file its owner may write: the only way to save is over
// the old bytes. A full disk fails before the first byte changes; a write stopped part way leaves
// a file no reader takes for a whole one, and says so.
TEST(AtomicFile, InPlaceWritesReserveFirstAndOwnUpToDamage) {
  if (!AsRoot)
    GTEST_SKIP() << "needs root: the write runs as another user in a folder it cannot add to";
  // The writer runs as nobody, so it, its shim and the disk lie where nobody may go: a folder
  // of /tmp open to all, not the build tree or $TMPDIR, either of which may be private.
  test::TTempDir tmp("/tmp");
  ::chmod(tmp.Path().c_str(), 0755);
  const std::string writer = tmp / "atomic_write", shim = tmp / "kill_point.so";
  const std::pair<const char*, std::string> tools[] = {{ATOMIC_WRITE_PATH, writer},
                                                       {KILL_POINT_PATH, shim}};
  for (const auto& [from, to] : tools) {
    fs::copy_file(from, to);
    ::chmod(to.c_str(), 0755);
  }
  if (!RunsAsNobody(
          [&] { return ::access(writer.c_str(), X_OK) == 0 && ::access(shim.c_str(), R_OK) == 0; }))
    GTEST_SKIP() << "the user nobody may not run " << writer << " (is /tmp mounted noexec?)";
  const std::string disk = tmp / "disk/";
  fs::create_directory(disk);
  // A small disk of its own, so that it can be filled.
  if (::system(("mount -t tmpfs -o size=256k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct TUnmount {
    std::string Path;
    ~TUnmount() { [[maybe_unused]] int r = ::system(("umount '" + Path + "'").c_str()); }
  } unmount{disk};
  const std::string file = disk + "clip";
  const std::string oldText(1000, 'o');
  test::WriteBytes(file, test::Bytes(oldText));
  ASSERT_EQ(::chown(file.c_str(), Nobody, NobodysGroup), 0);
  ::chmod(disk.c_str(), 0755);  // root's: nobody may not add a file

  // The writer, as nobody, optionally killed just before its Nth file-changing call. Its exit
  // code (atomic_write's), or -1 when it was killed.
  auto writeAsNobody = [&](std::size_t size, int killAt) {
    const pid_t child = fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(NobodysGroup) != 0 || ::setuid(Nobody) != 0)
        _exit(2);
      if (killAt > 0) {
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("KESTRIX_KILL_AT", std::to_string(killAt).c_str(), 1);
      }
      ::execl(writer.c_str(), writer.c_str(), file.c_str(), std::to_string(size).c_str(), "n",
              nullptr);
      _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  // More than the disk holds: refused before anything changed.
  EXPECT_EQ(writeAsNobody(400 * 1024, 0), 1);
  EXPECT_EQ(Text(file), oldText);
  // Room enough: written over in place, whole.
  EXPECT_EQ(writeAsNobody(2000, 0), 0);
  EXPECT_EQ(Text(file), std::string(2000, 'n'));

  // Stopped at every point of a longer write: the old file whole, the new one whole, or a file
  // whose signature is spoiled (which every reader refuses as damaged); never old bytes beside
  // new ones under a header that looks whole.
  const std::string before = Text(file);
  const std::string wanted(9000, 'n');
  int damagedStops = 0, point = 1;
  for (;; ++point) {
    ASSERT_LT(point, 200) << "the write never ends";
    test::WriteBytes(file, test::Bytes(before));
    const int code = writeAsNobody(wanted.size(), point);
    const std::string after = Text(file);
    if (code == 0) {
      EXPECT_EQ(after, wanted);
      break;
    }
    ASSERT_EQ(code, -1) << "stopped at " << point;
    const bool spoiled = after.size() >= 16 && after.compare(0, 16, std::string(16, '\0')) == 0;
    EXPECT_TRUE(after == before || after == wanted || spoiled) << "stopped at " << point;
    damagedStops += spoiled;
  }
  EXPECT_GT(damagedStops, 0) << "the stops between the first change and the header were swept";
  EXPECT_EQ(Names(disk), std::set<std::string>{"clip"}) << "nothing else was made there";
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
