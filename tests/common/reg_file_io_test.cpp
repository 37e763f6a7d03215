// .reg files on the disk: loading, and writing that never leaves half a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/common/reg_file.h"
#include "tests/support/scratch_dir.h"

namespace buzzmote::regfile {
namespace {

namespace fs = std::filesystem;

// Adds a sorted listing of the scratch directory, so a test can check that a save left nothing
// beside its target, such as a temporary file.
class RegFileOnDisk : public testing_support::ScratchDir {
 protected:
  // Sorted because std::filesystem leaves the order of a directory listing unspecified, and the
  // tests compare whole vectors.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A missing file loads as alternative 0, an empty Hive, not as an error, so a first run starts
// from an empty registry.
TEST_F(RegFileOnDisk, MissingFileIsAnEmptyRegistry) {
  auto loaded = LoadFile((dir / "none.reg").string());
  ASSERT_EQ(loaded.index(), 0u);
  EXPECT_TRUE(std::get<Hive>(loaded).Empty());
}

TEST_F(RegFileOnDisk, ErrorsNameTheFileAndLine) {
  Put(dir / "bad.reg", "Windows Registry Editor Version 5.00\n\n\"x\"=dword:1\n");
  auto loaded = LoadFile((dir / "bad.reg").string());
  ASSERT_EQ(loaded.index(), 1u);
  EXPECT_EQ(std::get<1>(loaded), (dir / "bad.reg").string() + ":3: value before any key");
  auto folder = LoadFile(dir.string());
  ASSERT_EQ(folder.index(), 1u);
}

// The old file is given mode 0640 first. The save must then leave only registry.reg in the folder,
// hold data that loads back equal to the hive, and keep the old mode.
TEST_F(RegFileOnDisk, SaveReplacesTheFileWholeAndLeavesNoTemporary) {
  fs::path file = dir / "registry.reg";
  Put(file, "old");
  ::chmod(file.c_str(), 0640);
  Hive hive;
  hive.Create("HKEY_CURRENT_USER\\Software\\BuzzmotePro")
      .Set("Flies", {platform::RegType::Dword, std::string("\x05\0\0\0", 4)});
  ASSERT_EQ(SaveFile(file.string(), hive), std::nullopt);
  EXPECT_EQ(Entries(), std::vector<std::string>{"registry.reg"});
  auto loaded = LoadFile(file.string());
  ASSERT_EQ(loaded.index(), 0u);
  EXPECT_TRUE(std::get<Hive>(loaded) == hive);
  // Masking with perms::all keeps only the nine rwx bits, so set-id or sticky bits cannot disturb
  // the comparison with 0640.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(RegFileOnDisk, SaveMakesANewFile) {
  fs::path file = dir / "new.reg";
  // An empty Hive still writes the header line and one blank line.
  ASSERT_EQ(SaveFile(file.string(), Hive{}), std::nullopt);
  EXPECT_EQ(Slurp(file), "Windows Registry Editor Version 5.00\n\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"new.reg"});
}

// The write goes to the file the link points at, and the link itself stays a symlink rather than
// being replaced by a regular file.
TEST_F(RegFileOnDisk, WritingThroughALinkKeepsTheLink) {
  fs::create_directories(dir / "real");
  Put(dir / "real" / "registry.reg", "old");
  fs::create_symlink(dir / "real" / "registry.reg", dir / "link.reg");
  ASSERT_EQ(WriteFileAtomically((dir / "link.reg").string(), "new"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir / "link.reg"));
  EXPECT_EQ(Slurp(dir / "real" / "registry.reg"), "new");
}

TEST_F(RegFileOnDisk, FailedWriteLeavesTheOldFileAndNoTemporary) {
  fs::create_directories(dir / "taken.reg");  // a folder where the file should go
  Put(dir / "taken.reg" / "inside", "keep");
  // The error text carries the system's own wording for the failure, so the check looks for a
  // fragment of it rather than the whole string.
  auto error = WriteFileAtomically((dir / "taken.reg").string(), "new");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("Is a directory"), std::string::npos) << *error;
  // Only the directory remains, so no temporary was left behind, and the directory's contents are
  // untouched.
  EXPECT_EQ(Entries(), std::vector<std::string>{"taken.reg"});
  EXPECT_EQ(Slurp(dir / "taken.reg" / "inside"), "keep");

  Put(dir / "file", "x");
  // A parent component that is a regular file gives the system's "Not a directory" error instead.
  error = WriteFileAtomically((dir / "file" / "registry.reg").string(), "new");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("Not a directory"), std::string::npos) << *error;
}

// A settings file is a regular file of modest size. Anything else in its
// place is refused at once: reading /dev/zero never ended, and a 3 MB file
// of one continued value took 39 s.
TEST_F(RegFileOnDisk, OnlyARegularFileWithinTheLimitIsRead) {
  const std::string head =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n";
  // A comment line that brings the file to exactly `size` bytes.
  auto sized = [&](std::size_t size) {
    // The sizes add up as head.size() + 1 + (size - head.size() - 2) + 1 = size. So limit.reg is
    // exactly kMaxFileBytes and over.reg is one byte more; the expected message prints that limit
    // as 1048576.
    return head + ";" + std::string(size - head.size() - 2, 'x') + "\n";
  };
  Put(dir / "limit.reg", sized(kMaxFileBytes));
  Put(dir / "over.reg", sized(kMaxFileBytes + 1));
  // The link is followed, and it leads to a character device, which must be refused before any
  // reading.
  fs::create_symlink("/dev/zero", dir / "zero.reg");
  // A named pipe with no writer must get the same refusal as the device.
  ASSERT_EQ(::mkfifo((dir / "pipe.reg").c_str(), 0600), 0);
  struct Case {
    const char* file;
    const char* error;  // nullptr: read
  } cases[] = {
      {"limit.reg", nullptr},
      {"over.reg", ": larger than 1048576 bytes, more than settings ever take"},
      {"zero.reg", ": not a regular file"},
      {"pipe.reg", ": not a regular file"},
  };
  // A case with a null error must load; any other case must fail with the full path followed by
  // the expected suffix.
  for (const Case& c : cases) {
    const std::string path = (dir / c.file).string();
    auto loaded = LoadFile(path);
    if (!c.error) {
      EXPECT_EQ(loaded.index(), 0u) << c.file;
    } else {
      ASSERT_EQ(loaded.index(), 1u) << c.file;
      EXPECT_EQ(std::get<1>(loaded), path + c.error);
    }
  }
}

}  // namespace
}  // namespace buzzmote::regfile
