// What a copied asset carries over besides its bytes, and what an unchanged
// start leaves alone.

#include "core/runtime_assets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/temp_home.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace orvanta {
namespace {

using test::read_test_file;
using test::write_test_file;

// Uses one temporary folder as the only asset root, while the copies go to the data folder of the
// temporary home.
class RuntimeAssetsCopyTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    root_ = QDir(package_.path()).filePath("assets");
    set_packaged_asset_roots_for_tests(QStringList{root_});
  }
  // The override is set through a free function and not held by the fixture, so it has to be
  // lifted here or it would reach later tests.
  void TearDown() override { set_packaged_asset_roots_for_tests(std::nullopt); }

  QString pkg(const QString& rel) const { return QDir(root_).filePath(rel); }
  QString data(const QString& rel) const { return QDir(temp_home_.data_dir()).filePath(rel); }

  QTemporaryDir package_;
  QString root_;
};

TEST_F(RuntimeAssetsCopyTest, FilesSharingNewFoldersAllLandWithTheirBytes) {
  // Several files share parent folders that do not exist yet, so a copy must cope both with
  // creating a folder and with finding it already made. Each file holds its own path as content,
  // which exposes bytes landing under the wrong name.
  const QStringList files{"icons/a/b/one.svg", "icons/a/b/two.svg", "icons/a/three.svg", "icons/c/four.svg",
                          "sounds/five.wav"};
  for (const QString& f : files) write_test_file(pkg(f), f.toUtf8());

  const QStringList copied = ensure_runtime_assets();
  EXPECT_EQ(copied.size(), files.size());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    EXPECT_TRUE(copied.contains(data(f)));
    EXPECT_EQ(read_test_file(data(f)), f.toUtf8());
  }
}

#ifdef Q_OS_LINUX

// The struct keyword is needed because the function stat hides the type of the same name. EXPECT
// is used since ASSERT cannot return from a function with a result; on failure the zeroed struct
// comes back.
struct stat stat_of(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

// The system call takes the access time first and the modification time second. A failed ASSERT
// leaves only this helper, not the calling test.
void set_times(const QString& path, timespec accessed, timespec modified) {
  const timespec times[2] = {accessed, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(RuntimeAssetsCopyTest, CopyCarriesFileTimesToTheNanosecondAndPermissionBits) {
  struct Case {
    const char* rel;
    mode_t mode;
    timespec accessed;
    timespec modified;
  };
  // The nanosecond parts include 0, 1 and 999'999'999, the edges of the valid range, so rounding
  // to a coarser unit shows up.
  const Case cases[] = {
      {"icons/plain.svg", 0644, {1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321}},
      {"icons/read_only.svg", 0444, {1'700'000'000, 1}, {1'400'000'000, 999'999'999}},
      {"sounds/group.wav", 0640, {1'650'000'000, 500}, {1'650'000'000, 0}},
      {"default-chart-panel/exec.json", 0755, {1'234'567'890, 42}, {1'234'567'891, 43}},
  };
  for (const Case& c : cases) {
    write_test_file(pkg(c.rel), QByteArray("bytes of ") + c.rel);
    ASSERT_EQ(::chmod(QFile::encodeName(pkg(c.rel)).constData(), c.mode), 0);
    // The times are set last because writing the content would renew them.
    set_times(pkg(c.rel), c.accessed, c.modified);
  }

  ensure_runtime_assets();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    // The times are taken before the content is read below, since reading a file can move its
    // access time.
    const struct stat st = stat_of(data(c.rel));
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_mtim.tv_sec, c.modified.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, c.modified.tv_nsec);
    EXPECT_EQ(st.st_atim.tv_sec, c.accessed.tv_sec);
    EXPECT_EQ(st.st_atim.tv_nsec, c.accessed.tv_nsec);
    EXPECT_EQ(read_test_file(data(c.rel)), QByteArray("bytes of ") + c.rel);
  }
}

// An unchanged start only compares: every copy stays the very file it was,
// and a file the user made read-only is still restored.
TEST_F(RuntimeAssetsCopyTest, UnchangedStartReplacesNothingAndChangedBytesAreRestored) {
  write_test_file(pkg("icons/keep.svg"), "<svg>keep</svg>");
  write_test_file(pkg("icons/big.bin"), QByteArray(200 * 1024, 'x'));
  write_test_file(pkg("sounds/ping.wav"), "RIFFping");
  ensure_runtime_assets();
  // Putting a new file in place of the old one would change the inode number, so an equal number
  // shows the copy was not swapped, even for identical bytes.
  const ino_t keep_inode = stat_of(data("icons/keep.svg")).st_ino;
  const ino_t big_inode = stat_of(data("icons/big.bin")).st_ino;

  EXPECT_TRUE(ensure_runtime_assets().isEmpty());
  EXPECT_EQ(stat_of(data("icons/keep.svg")).st_ino, keep_inode);
  EXPECT_EQ(stat_of(data("icons/big.bin")).st_ino, big_inode);

  // Same size, one byte different, past the first read chunk.
  QByteArray changed(200 * 1024, 'x');
  changed[150 * 1024] = 'y';
  write_test_file(data("icons/big.bin"), changed);
  write_test_file(data("sounds/ping.wav"), "RIFFpong");
  // The copy is now read-only, so restoring it must not depend on opening the existing file for
  // writing.
  ASSERT_EQ(::chmod(QFile::encodeName(data("sounds/ping.wav")).constData(), 0444), 0);

  const QStringList copied = ensure_runtime_assets();
  EXPECT_EQ(copied, (QStringList{data("icons/big.bin"), data("sounds/ping.wav")}));
  EXPECT_EQ(read_test_file(data("icons/big.bin")), QByteArray(200 * 1024, 'x'));
  EXPECT_EQ(read_test_file(data("sounds/ping.wav")), "RIFFping");
  EXPECT_EQ(stat_of(data("icons/keep.svg")).st_ino, keep_inode);
}

#endif

}  // namespace
}  // namespace orvanta
