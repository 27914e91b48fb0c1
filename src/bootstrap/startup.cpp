#include "bootstrap/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "auth/token_auth.h"
#include "auth/token_gate.h"
#include "core/app_config.h"
#include "core/prompt.h"
#include "core/runtime_assets.h"
#include "core/runtime_startup.h"
#include "core/store_error.h"
#include "storage/candle_store.h"
#include "storage/sqlite_db.h"
#include "storage/store_file_aside.h"
#include "ui/window/main_window_runner.h"
#include "update/update_apply.h"
#include "widgets/message_box_prompt.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace orvanta::bootstrap {

namespace {

constexpr double kProbeTimeoutS = 1.8;
constexpr int kSplashWidth = 560;
constexpr int kSplashHeight = 340;

// Closes the store on whichever path leaves the sequence.
class StoreCloser {
 public:
  explicit StoreCloser(CandleStore& store) : store_(store) {}
  ~StoreCloser() { store_.close(); }
  StoreCloser(const StoreCloser&) = delete;
  StoreCloser& operator=(const StoreCloser&) = delete;

 private:
  CandleStore& store_;
};

// Installs the message-box prompt unless one (a test's) is in place, and
// takes it away again when the sequence ends.
class PromptInstaller {
 public:
  PromptInstaller() {
    previous_ = set_prompt(nullptr);
    set_prompt(previous_ ? previous_ : &box_prompt_);
  }
  ~PromptInstaller() {
    if (!previous_) set_prompt(nullptr);
  }
  PromptInstaller(const PromptInstaller&) = delete;
  PromptInstaller& operator=(const PromptInstaller&) = delete;

 private:
  MessageBoxPrompt box_prompt_;
  Prompt* previous_ = nullptr;
};

QStringList packaged_asset_dirs() { return candidate_packaged_asset_roots(); }

QString exe_dir_file(const QString& name) {
  const QString exe_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  return exe_dir.isEmpty() ? QString() : QDir(exe_dir).filePath(name);
}

void process_pending_events() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void pause_with_events(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// ---- places where later steps of the sequence go ------------------------------

// The update apply mode ("--apply-update stage install [version]"): the
// whole argument list from the switch on goes to the apply step, whose code
// ends the program before assets, store or application object exist.
std::optional<int> _run_apply_mode(int argc, char** argv) {
  if (argc < 2 || !argv || !argv[1] || std::strcmp(argv[1], update::APPLY_UPDATE_SWITCH) != 0) return std::nullopt;
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return update::run_from_cli(args);
}

// Copies the packaged asset folders into the data folder (failures ignored).
void _copy_runtime_assets() {
  try {
    ensure_runtime_assets();
  } catch (...) {
  }
}

// Marks the start in the boot guard and publishes the graphics and runtime
// profile environment variables, each step guarded by itself.
void _prepare_runtime_environment(CandleStore& store) {
  try {
    prepare_runtime_environment(store);
  } catch (...) {
  }
}

// Hooks on the application object, such as clearing the boot guard when it is
// about to quit.
// Returns the connections to undo before the store goes away (an application
// object that outlives this sequence, as in tests, must not call into it).
QList<QMetaObject::Connection> _install_application_hooks(QApplication& app, CandleStore& store) {
  QList<QMetaObject::Connection> hooks;
  try {
    hooks.push_back(install_boot_guard_quit_hook(app, store));
  } catch (...) {
  }
  return hooks;
}

struct HookDisconnector {
  QList<QMetaObject::Connection> hooks;
  ~HookDisconnector() {
    for (const auto& c : hooks) QObject::disconnect(c);
  }
};

// The desktop-token gate: nullopt lets the sequence go on, a value ends it
// with that exit code.
std::optional<int> _run_token_gate(CandleStore& store, const StartupSeams& seams) {
  try {
    if (auth::run_token_gate(store, seams.token_dialog_runner)) return std::nullopt;
  } catch (...) {
  }
  return 0;
}

// Builds and shows the main window and runs the event loop; returns the
// loop's result.
int _run_main_window(CandleStore& store, const QIcon& icon, const StartupSeams& seams) {
  return run_main_window(store, icon, seams.on_main_window_shown);
}

}  // namespace

void _set_windows_app_id() {
#ifdef Q_OS_WIN
  // Looked up at run time so that the build needs no extra system library.
  const std::wstring id = QStringLiteral("%1.%1").arg(QLatin1String(config::APP_NAME)).toStdWString();
  using SetAppId = HRESULT(WINAPI*)(PCWSTR);
  if (HMODULE shell = LoadLibraryW(L"shell32.dll")) {
    if (auto fn = reinterpret_cast<SetAppId>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID"))) {
      fn(id.c_str());
    }
  }
#endif
}

QStringList _app_icon_candidates() {
  QStringList out;
  const QString beside = exe_dir_file(QStringLiteral("app.ico"));
  if (!beside.isEmpty()) out << beside;
  out << QDir::current().filePath(QStringLiteral("app.ico"));
  for (const QString& dir : packaged_asset_dirs()) out << QDir(dir).filePath(QStringLiteral("app.ico"));
  return out;
}

QStringList _splash_logo_candidates() {
  QStringList out;
  const QString beside = exe_dir_file(QStringLiteral("splash_logo.png"));
  if (!beside.isEmpty()) out << beside;
  for (const QString& dir : packaged_asset_dirs()) out << QDir(dir).filePath(QStringLiteral("splash_logo.png"));
  return out;
}

QIcon _load_app_icon_from(const QStringList& candidates) {
  for (const QString& path : candidates) {
    if (QFileInfo::exists(path)) return QIcon(path);
  }
  return QIcon();
}

QPixmap _load_splash_logo_from(const QStringList& candidates) {
  for (const QString& path : candidates) {
    if (!QFileInfo::exists(path)) continue;
    QPixmap pixmap(path);
    if (!pixmap.isNull()) return pixmap;
  }
  return QPixmap();
}

QIcon _load_app_icon() { return _load_app_icon_from(_app_icon_candidates()); }

QPixmap _load_splash_logo_pixmap() { return _load_splash_logo_from(_splash_logo_candidates()); }

QPixmap _paint_connecting_canvas(const QIcon& icon, const QPixmap& logo_in) {
  QPixmap canvas(kSplashWidth, kSplashHeight);
  canvas.fill(QColor(16, 16, 16));
  try {
    QPixmap logo = logo_in;
    if (logo.isNull() && !icon.isNull()) logo = icon.pixmap(256, 256);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(42, 42, 42));
    painter.setBrush(QColor(24, 24, 24));
    painter.drawRoundedRect(canvas.rect().adjusted(18, 18, -18, -18), 16, 16);

    if (!logo.isNull()) {
      const QPixmap scaled = logo.scaled(170, 170, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      painter.drawPixmap((kSplashWidth - scaled.width()) / 2, 62, scaled);
    }

    painter.setPen(QColor(235, 235, 235));
    QFont font = painter.font();
    font.setPointSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 240, kSplashWidth, 30), Qt::AlignHCenter, QString::fromLatin1(config::APP_NAME));
  } catch (...) {
    // What was painted so far stays.
  }
  return canvas;
}

std::unique_ptr<QSplashScreen> _create_connecting_splash(const QIcon& icon) {
  const QPixmap canvas = _paint_connecting_canvas(icon, _load_splash_logo_pixmap());
  return std::make_unique<QSplashScreen>(canvas, Qt::WindowStaysOnTopHint);
}

void _show_splash_message(QSplashScreen& splash, const QString& message) {
  try {
    splash.showMessage(message, Qt::AlignBottom | Qt::AlignHCenter, QColor(210, 210, 210));
  } catch (...) {
  }
}

std::optional<QString> _pick_site_base(StateStore& store, const QIcon& icon, const StartupSeams& seams) {
  std::unique_ptr<QSplashScreen> splash;
  std::optional<QString> chosen;
  try {
    splash = _create_connecting_splash(icon);
    if (seams.on_splash_message) {
      QObject::connect(splash.get(), &QSplashScreen::messageChanged, splash.get(), seams.on_splash_message);
    }
    splash->show();
    auto say = [&](const QString& message) {
      _show_splash_message(*splash, message);
      process_pending_events();
    };
    say(QStringLiteral("Connecting..."));

    const QString region = auth::get_auth_region(store);

    QString override_base;
    try {
      override_base = config::get_site_base_override().trimmed();
    } catch (...) {
      override_base.clear();
    }
    if (!override_base.isEmpty() && config::should_skip_startup_probe()) {
      chosen = config::set_server_default(override_base);
      _show_splash_message(*splash, QStringLiteral("Using local test server: %1").arg(*chosen));
    }

    QStringList candidates;
    try {
      candidates = config::get_bootstrap_server_candidates(region);
    } catch (...) {
      candidates = config::server_list();
    }

    if (!chosen) {
      for (const QString& candidate : candidates) {
        const QString base = candidate.trimmed();
        say(QStringLiteral("Connecting to %1 ...").arg(base));
        if (config::is_server_reachable(base, kProbeTimeoutS)) {
          chosen = config::set_server_default(base);
          break;
        }
      }
    }

    if (chosen) {
      say(QStringLiteral("Connected: %1").arg(*chosen));
      pause_with_events(seams.connected_pause_ms);
    }
  } catch (...) {
    chosen.reset();
  }
  if (splash) splash->close();
  return chosen;
}

void _seed_default_symbols(CandleStore& store) {
  try {
    if (!store.get_symbols().isEmpty()) return;
    std::vector<std::pair<QString, Json>> pairs;
    int priority = 1;
    for (const char* symbol : config::DEFAULT_SYMBOLS) pairs.emplace_back(QString::fromLatin1(symbol), Json(priority++));
    store.replace_symbols(pairs);
  } catch (...) {
    // The store rolled the write back; the table stays as it was.
  }
}

PromptRequest _damaged_store_request(const QString& db_path, const QString& reason, const QString& aside_path) {
  PromptRequest request;
  request.kind = PromptKind::Warning;
  request.title = QStringLiteral("Damaged Data File");
  request.text = QStringLiteral("The data file cannot be opened:\n%1\n\nReason: %2")
                     .arg(QDir::toNativeSeparators(db_path), reason);
  request.informative_text =
      QStringLiteral("Yes moves it aside (it is kept beside the original as %1) and starts with a new, "
                     "empty data file. No quits.")
          .arg(QFileInfo(aside_path).fileName());
  request.buttons = PromptButton::Yes | PromptButton::No;
  request.default_button = PromptButton::Yes;
  return request;
}

std::unique_ptr<CandleStore> _open_store(const QString& db_path, int argc, char** argv,
                                         std::unique_ptr<QApplication>& own_app) {
  try {
    return std::make_unique<CandleStore>(db_path);
  } catch (const StoreError& e) {
    // Other failures (a locked file, a folder that cannot be made) end the
    // start as they always did.
    if (!sqlite::is_damaged_code(e.code())) throw;
    const QString reason = sqlite::result_text(e.code());
    std::fprintf(stderr, "orvanta: cannot open the store %s: %s\n", db_path.toLocal8Bit().constData(),
                 reason.toLocal8Bit().constData());

    // The box needs the application object, made here before its usual step.
    if (!QCoreApplication::instance()) own_app = std::make_unique<QApplication>(argc, argv);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    PromptInstaller prompt_installer;
    const QDateTime now = QDateTime::currentDateTime();
    const PromptButton answer =
        prompt().ask(_damaged_store_request(db_path, reason, StoreFileAside::aside_path(db_path, now)));
    if (answer != PromptButton::Yes) return nullptr;

    QString error;
    const QString aside = StoreFileAside::move_aside(db_path, now, &error);
    if (aside.isEmpty()) {
      const QString text = QStringLiteral("The damaged data file could not be moved aside:\n%1\n\n%2")
                               .arg(QDir::toNativeSeparators(db_path), error);
      std::fprintf(stderr, "orvanta: %s\n", text.simplified().toLocal8Bit().constData());
      prompt().critical(nullptr, QStringLiteral("Damaged Data File"), text);
      return nullptr;
    }
    std::fprintf(stderr, "orvanta: the damaged store was moved aside to %s\n", aside.toLocal8Bit().constData());
    return std::make_unique<CandleStore>(db_path);
  }
}

int run_startup(int argc, char** argv) { return run_startup(argc, argv, StartupSeams{}); }

int run_startup(int argc, char** argv, const StartupSeams& seams) {
  if (const auto code = _run_apply_mode(argc, argv)) return *code;

  _copy_runtime_assets();

  std::unique_ptr<QApplication> own_app;
  std::unique_ptr<CandleStore> opened_store = _open_store(config::db_file(), argc, argv, own_app);
  if (!opened_store) return 1;
  CandleStore& store = *opened_store;
  StoreCloser closer(store);

  _prepare_runtime_environment(store);
  _set_windows_app_id();

  // Tests already own an application object; the program makes its own.
  if (!QCoreApplication::instance()) own_app = std::make_unique<QApplication>(argc, argv);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    std::fprintf(stderr, "orvanta: a widget application is required\n");
    return 1;
  }
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  HookDisconnector hook_disconnector{_install_application_hooks(*app, store)};
  PromptInstaller prompt_installer;

  const QIcon icon = _load_app_icon();
  if (!icon.isNull()) QApplication::setWindowIcon(icon);

  if (!_pick_site_base(store, icon, seams)) {
    prompt().critical(nullptr, QStringLiteral("Connection Error"),
                      QStringLiteral("Unable to connect to any server.\n\n"
                                     "Please check your internet connection or server settings and try again."));
    return 2;
  }

  _seed_default_symbols(store);

  if (const auto code = _run_token_gate(store, seams)) return *code;
  return _run_main_window(store, icon, seams);
}

}  // namespace orvanta::bootstrap
