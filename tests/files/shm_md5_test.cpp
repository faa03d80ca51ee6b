// Named shared-memory blocks and the MD5 digest.
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/files/md5.h"
#include "core/shm.h"

namespace {

// Checks shared-memory blocks from the system's side and MD5 digests against known values. The
// block tests build a name from the process id, acquire a block under it, then open or stat that
// name to learn whether the object exists. ShmAcquire is expected to give memory even when the
// name is taken, so the shared flag tells which kind came back. The process id keeps test programs
// running at once apart, and the suffixes keep the tests of one run apart.
std::string UniqueName() { return "zorv.test." + std::to_string(getpid()); }

// Opens without O_CREAT, so the probe itself can't bring the name into being. shm_open takes the
// name with a leading slash, while ShmAcquire is given it bare.
bool NameExists(const std::string& name) {
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST(ShmTest, SecondAcquireOfATakenNameGetsPrivateMemory) {
  std::string name = UniqueName();
  ShmBlock first, second;
  ASSERT_NE(ShmAcquire(&first, name.c_str(), 4096), nullptr);
  EXPECT_TRUE(first.shared);
  EXPECT_TRUE(NameExists(name));
  ASSERT_NE(ShmAcquire(&second, name.c_str(), 4096), nullptr);
  EXPECT_FALSE(second.shared);
  EXPECT_NE(first.data, second.data);
  // The OR of two bytes is zero only when both are, so one check covers both blocks.
  for (size_t i = 0; i < 4096; i++) ASSERT_EQ(first.data[i] | second.data[i], 0) << i;
  first.data[10] = 0x42;
  EXPECT_EQ(second.data[10], 0);

  // An outside reader mapping the name sees what the emulator wrote.
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  void* view = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  // A mapping outlives its descriptor, so the view stays readable until munmap.
  close(fd);
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(static_cast<uint8_t*>(view)[10], 0x42);
  munmap(view, 4096);

  ShmRelease(&second);
  EXPECT_TRUE(NameExists(name));   // the private block does not own the name
  ShmRelease(&first);
  EXPECT_FALSE(NameExists(name));
  EXPECT_EQ(first.data, nullptr);
  ShmRelease(&first);   // releasing twice is harmless
}

TEST(ShmTest, NameHeldByAnotherOwnerIsLeftAlone) {
  std::string name = UniqueName() + ".held";
  int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to the open file description, so a separate open of the name, even in
  // this process, meets it as another process would.
  ASSERT_EQ(flock(fd, LOCK_SH), 0);   // as a running instance holds it
  ShmBlock block;
  ASSERT_NE(ShmAcquire(&block, name.c_str(), 100), nullptr);
  EXPECT_FALSE(block.shared);
  ShmRelease(&block);
  EXPECT_TRUE(NameExists(name));
  close(fd);
  shm_unlink(("/" + name).c_str());
}

TEST(ShmTest, NameLeftByAnEndedProcessIsTakenOver) {
  std::string name = UniqueName() + ".stale";
  int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // The leftover is smaller than the 4096 bytes asked for below, so the takeover also meets a
  // wrong size.
  ASSERT_EQ(ftruncate(fd, 16), 0);
  close(fd);   // nobody holds it any more
  ShmBlock block;
  ASSERT_NE(ShmAcquire(&block, name.c_str(), 4096), nullptr);
  EXPECT_TRUE(block.shared);
  EXPECT_EQ(block.data[4095], 0);
  ShmRelease(&block);
  EXPECT_FALSE(NameExists(name));
}

TEST(ShmTest, ReleaseDoesNotUnlinkANameTakenOverByOthers) {
  std::string name = UniqueName() + ".moved";
  ShmBlock block;
  ASSERT_NE(ShmAcquire(&block, name.c_str(), 64), nullptr);
  ASSERT_TRUE(block.shared);
  // Unlinking removes the name while the block's mapping lives on. The next shm_open then makes a
  // different object under the same name, which a release going by name alone would delete.
  shm_unlink(("/" + name).c_str());
  int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  ShmRelease(&block);
  EXPECT_TRUE(NameExists(name));
  shm_unlink(("/" + name).c_str());
}

TEST(ShmTest, CreatedBlockIsPrivateToTheUser) {
  std::string name = UniqueName() + ".mode";
  ShmBlock block;
  ASSERT_NE(ShmAcquire(&block, name.c_str(), 64), nullptr);
  ASSERT_TRUE(block.shared);
  struct stat st;
  ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 64);
  ShmRelease(&block);
}

// Two digits and the terminator fill the three bytes of b. The zero padding matters: 0x0c must
// give "0c" for the 16 bytes to make 32 characters.
std::string Hex(const uint8_t* d) {
  std::string out;
  char b[3];
  for (int i = 0; i < 16; i++) {
    snprintf(b, sizeof b, "%02x", d[i]);
    out += b;
  }
  return out;
}

TEST(Md5Test, KnownDigests) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, want] : cases) {
    uint8_t digest[16];
    Md5Digest(text.data(), text.size(), digest);
    EXPECT_EQ(Hex(digest), want) << text;
    // Fed in uneven pieces, the same digest.
    Md5Context ctx;
    Md5Begin(&ctx);
    // The 80-character text goes in as eleven pieces of 7 and one of 3, and the piece starting at
    // 63 straddles the 64-byte block boundary. For the empty text the loop adds nothing and Md5End
    // directly follows Md5Begin.
    for (size_t i = 0; i < text.size(); i += 7) Md5Add(&ctx, text.data() + i, std::min<size_t>(7, text.size() - i));
    Md5End(&ctx, digest);
    EXPECT_EQ(Hex(digest), want) << text;
  }
}

}  // namespace
