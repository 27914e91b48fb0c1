#pragma once

// The updater's worker: one check or one download on a thread of its own.
// It works on its own copies of what it was given and talks only through
// its signals; it does not look at interruption requests.

#include <QString>
#include <QThread>

#include <optional>

#include "update/update_manifest.h"

namespace orvanta::update {

inline constexpr char UPDATE_MODE_CHECK[] = "check";
inline constexpr char UPDATE_MODE_DOWNLOAD[] = "download";

class UpdateThread : public QThread {
  Q_OBJECT

 public:
  // An empty manifest address means the configured one.
  UpdateThread(const QString& mode, const std::optional<UpdateInfo>& info, const QString& manifest_url,
                const QString& token, QObject* parent = nullptr);

  const QString& mode() const { return mode_; }
  const QString& manifest_url() const { return manifest_url_; }

 signals:
  void status(const QString& text);
  void progress(qint64 downloaded, qint64 total);
  void checked(const orvanta::update::UpdateInfo& info);
  void failed(const QString& error);
  void staged(const QString& stage_dir, const QString& version);

 protected:
  void run() override;

 private:
  QString mode_;
  std::optional<UpdateInfo> info_;
  QString manifest_url_;
  QString token_;
};

}  // namespace orvanta::update
