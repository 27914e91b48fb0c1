/*
 * Runs the package download end to end against a local TLS server. A real check usually supplies
 * the UpdateInfo, run_update_download then fetches the package, compares its digest and unpacks or
 * copies it into a stage directory. The tests judge the result by the returned StagedUpdate, the
 * recorded callbacks and the files on disk. The status texts come in the order of those steps, so
 * the last one tells how far a run got.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/tls_site.h"
#include "update/update_transport.h"
#include "update/update_worker.h"
#include "update/zip_stage.h"

namespace orvanta::update {
namespace {

using test::TlsSite;

constexpr char kVersion[] = "9.1.0";

// Holds all that one download reported. On a refusal or failure staged is empty and error has the
// text, while progress and statuses keep what arrived before that point.
struct DownloadRun {
  std::optional<StagedUpdate> staged;
  QString error;
  std::vector<std::pair<qint64, qint64>> progress;
  QStringList statuses;
};

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. If the
// check fails, the test goes on with a default UpdateInfo.
UpdateInfo checked_info(TlsSite& site) {
  QString error;
  auto info = run_update_check(site.manifest_url(), QString(), WorkerCallbacks{}, &error);
  EXPECT_TRUE(info) << error.toStdString();
  return info.value_or(UpdateInfo{});
}

DownloadRun download(const std::optional<UpdateInfo>& info) {
  DownloadRun run;
  WorkerCallbacks cb;
  // Both callbacks write into the local run by reference, so they must not be called after
  // run_update_download has returned.
  cb.status = [&](const QString& s) { run.statuses << s; };
  cb.progress = [&](qint64 d, qint64 t) { run.progress.emplace_back(d, t); };
  run.staged = run_update_download(info, QString(), cb, &run.error);
  return run;
}

// Lists files relative to root, hidden ones included, so that an unexpected leftover shows up in a
// comparison. Directories are walked but not listed themselves, so an empty one goes unnoticed.
QStringList files_under(const QString& root) {
  QStringList out;
  const QDir base(root);
  std::function<void(const QString&)> walk = [&](const QString& dir) {
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
      // A link to a directory is listed as an entry and not followed, which keeps the walk inside
      // root.
      if (f.isDir() && !f.isSymLink()) {
        walk(f.absoluteFilePath());
      } else {
        out << base.relativeFilePath(f.absoluteFilePath());
      }
    }
  };
  walk(root);
  // The walk goes directory by directory; sorting the full paths gives the order the expected
  // lists use, with upper-case VERSION ahead of assets.
  out.sort();
  return out;
}

TEST(UpdateDownload, StreamsInQuarterMebibyteChunksWithOrWithoutALength) {
  struct Case {
    const char* name;
    bool no_length;
    qint64 total;
  };
  const Case cases[] = {{"Content-Length", false, 614400}, {"chunked, no length", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsSite site;
    site.set_updates(Json{{"version", kVersion}, {"package_size", 614400}, {"no_content_length", c.no_length}});
    const DownloadRun run = download(checked_info(site));
    ASSERT_TRUE(run.staged) << run.error.toStdString();
    // Progress is cumulative: 614400 bytes are two chunks of 262144 and a rest of 90112. Without a
    // length the total is reported as 0, and the received counts stay the same.
    const std::vector<std::pair<qint64, qint64>> expected{{262144, c.total}, {524288, c.total}, {614400, c.total}};
    EXPECT_EQ(run.progress, expected);
    EXPECT_EQ(run.statuses, (QStringList{"Downloading update...", "Verifying package...", "Extracting..."}));
    EXPECT_EQ(QFileInfo(package_path_for(kVersion, "zip")).size(), 614400);
    EXPECT_EQ(run.staged->version, kVersion);
    EXPECT_EQ(run.staged->stage_dir, QFileInfo(stage_dir_for(kVersion)).absoluteFilePath());
    EXPECT_EQ(files_under(run.staged->stage_dir),
              (QStringList{"VERSION", "assets/readme.txt", "orvanta", "padding.bin"}));
    // The program file must come out of the archive with its execute permission, or the staged
    // version could not be started.
    EXPECT_TRUE(QFileInfo(QDir(run.staged->stage_dir).filePath("orvanta")).isExecutable());
  }
}

TEST(UpdateDownload, ADigestThatDoesNotMatchStagesNothing) {
  struct Case {
    const char* name;
    Json knobs;
  };
  // A manifest without a digest gets the same refusal as one with a wrong digest, so leaving the
  // field out does not skip the verification.
  const Case cases[] = {{"wrong digest", Json{{"version", kVersion}, {"wrong_digest", true}}},
                        {"no digest", Json{{"version", kVersion}, {"omit_digest", true}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsSite site;
    site.set_updates(c.knobs);
    const DownloadRun run = download(checked_info(site));
    EXPECT_FALSE(run.staged);
    EXPECT_EQ(run.error, SHA256_MISMATCH);
    EXPECT_TRUE(QFileInfo(package_path_for(kVersion, "zip")).isFile());  // kept
    EXPECT_FALSE(QFileInfo::exists(stage_dir_for(kVersion)));
    // With this as the last status, extraction was not begun.
    EXPECT_EQ(run.statuses.last(), "Verifying package...");
  }
}

TEST(UpdateDownload, HostileEntriesLandInsideTheStageAsPlainFiles) {
  TlsSite site;
  site.set_updates(
      Json{{"version", kVersion}, {"escape_entry", true}, {"absolute_entry", true}, {"link_entry", true}});
  const DownloadRun run = download(checked_info(site));
  ASSERT_TRUE(run.staged) << run.error.toStdString();
  // The climbing and the absolute name lose their leading parts and end up under the stage, as
  // escape.txt and abs/absolute.txt.
  EXPECT_EQ(files_under(run.staged->stage_dir),
            (QStringList{"VERSION", "abs/absolute.txt", "assets/readme.txt", "escape.txt", "link", "orvanta"}));
  const QFileInfo link(QDir(run.staged->stage_dir).filePath("link"));
  EXPECT_FALSE(link.isSymLink());
  // A zip archive stores a link's target as the entry's data, so writing the entry as an ordinary
  // file leaves the target path as its text.
  EXPECT_EQ(test::read_test_file(link.absoluteFilePath()), "/etc/passwd");
  // Nothing above the stage.
  EXPECT_FALSE(QFileInfo::exists(QDir(updates_dir()).filePath("stage/escape.txt")));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs/absolute.txt")));
}

TEST(UpdateDownload, EntryNamesAreSanitised) {
  struct Case {
    const char* name;
    const char* clean;
  };
  // Backslashes count as separators, and drive letters, "." and ".." are dropped. ".." is not
  // resolved against the part before it: "a\..\..\b" becomes "a/b", not "b". A name with nothing
  // left comes back empty.
  const Case cases[] = {
      {"a/b.txt", "a/b.txt"},          {"../../x", "x"},          {"/etc/passwd", "etc/passwd"},
      {"C:\\Windows\\x.dll", "Windows/x.dll"}, {"d:rel.txt", "rel.txt"}, {"./a/./../b", "a/b"},
      {"..", ""},                      {"//", ""},                {"a\\..\\..\\b", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_zip_entry_name(QString::fromLatin1(c.name)), c.clean) << c.name;
}

TEST(UpdateDownload, AnExistingStageIsReplacedAndAnExeIsStagedAsUpdateExe) {
  TlsSite site;
  site.set_updates(Json{{"version", kVersion}, {"kind", "exe"}});
  // Written before the download, so the exact file list below proves that the old stage was
  // emptied and not merged.
  test::write_test_file(QDir(stage_dir_for(kVersion)).filePath("old/left.txt"), "old");
  const UpdateInfo info = checked_info(site);
  ASSERT_EQ(info.kind, "exe");
  const DownloadRun run = download(info);
  ASSERT_TRUE(run.staged) << run.error.toStdString();
  EXPECT_EQ(run.statuses.last(), "Staging...");
  EXPECT_EQ(files_under(run.staged->stage_dir), QStringList{"update.exe"});
  const QString package = package_path_for(kVersion, "exe");
  const QString staged = QDir(run.staged->stage_dir).filePath("update.exe");
  EXPECT_EQ(test::read_test_file(staged), test::read_test_file(package));
  // The copy takes over the package's modification time; without that it would carry the time of
  // copying.
  EXPECT_EQ(QFileInfo(staged).lastModified(), QFileInfo(package).lastModified());
}

TEST(UpdateDownload, RefusalsBeforeAnyRequest) {
  TlsSite site;
  UpdateInfo no_url;
  no_url.latest_version = kVersion;
  UpdateInfo plain = no_url;
  plain.package_url = site.plain_url("/updates/files/orvanta-9.1.0.zip");
  plain.sha256 = "00";
  // Starts from the refused plain-http info but gets an HTTPS address, so the version is what
  // remains to be refused.
  UpdateInfo bad_version = plain;
  bad_version.package_url = site.url("/updates/files/x.zip");
  bad_version.latest_version = "../../9";
  struct Case {
    const char* name;
    std::optional<UpdateInfo> info;
    QString error;
  };
  const Case cases[] = {{"no info", std::nullopt, "Missing update info"},
                        {"no url", no_url, "No package URL"},
                        {"plain http", plain, HTTPS_REQUIRED},
                        {"version not dotted digits", bad_version, "Invalid update version"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.sim().clear_requests();
    const DownloadRun run = download(c.info);
    EXPECT_FALSE(run.staged);
    EXPECT_EQ(run.error, c.error);
    // The empty log shows that the refusal came before anything was asked of the site.
    EXPECT_TRUE(site.sim().requests().empty());
  }
  EXPECT_FALSE(QFileInfo::exists(QDir(updates_dir()).filePath("stage")));
}

TEST(UpdateDownload, ATransferThatFailsLeavesNoPackage) {
  TlsSite site;
  // Filled by hand to skip the check, which lets the package address point at a path that answers
  // 404.
  UpdateInfo info;
  info.latest_version = kVersion;
  info.package_url = site.url("/updates/missing");
  info.sha256 = "00";
  const DownloadRun run = download(info);
  EXPECT_EQ(run.error, "HTTP Error 404: Not Found");
  // Differs from a digest mismatch, where the fully received package stays on disk.
  EXPECT_FALSE(QFileInfo::exists(package_path_for(kVersion, "zip")));
}

}  // namespace
}  // namespace orvanta::update
