// The tree walk. Folders are listed and files judged and counted on a pool of
// threads; every folder's result is kept in a tree node, and the nodes are
// read back in the top-down order of a sequential walk, so the output does not
// depend on which thread finished first.

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_line_report.h"
#include "file_line_report_io.h"

namespace orvanta::file_line_report {

namespace {

constexpr std::size_t FILES_PER_TASK = 32;
constexpr unsigned MAX_THREADS = 32;

struct Node {
  std::string path;
  std::string key;
  const Node* parent = nullptr;
  dev_t dev = 0;
  ino_t ino = 0;
  bool listed = false;
  std::vector<std::unique_ptr<Node>> children;  // listing order
  std::vector<FileRecord> files;                // listing order
};

// Tasks may add tasks; work() returns on every thread once none is left.
class WorkQueue {
 public:
  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ++pending_;
    }
    cv_.notify_one();
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !tasks_.empty() || pending_ == 0; });
        if (tasks_.empty()) return;
        // Newest first keeps the walk close to depth-first and the queue short.
        task = std::move(tasks_.back());
        tasks_.pop_back();
      }
      task();
      bool done = false;
      {
        std::lock_guard lock(mutex_);
        done = --pending_ == 0;
      }
      if (done) cv_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::size_t pending_ = 0;
};

std::string join_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

class Walker {
 public:
  Walker(const WalkOptions& options, WorkQueue& queue)
      : follow_(options.follow_symlinks),
        ignored_(options.ignored_dirs.begin(), options.ignored_dirs.end()),
        queue_(queue) {}

  void list(Node* node) {
    DIR* dir = ::opendir(node->path.c_str());
    if (!dir) return;  // folders that cannot be listed are skipped
    const int dfd = ::dirfd(dir);
    if (follow_) {
      // Following links can lead back into a folder being walked; that
      // folder is not entered again, so the walk ends.
      struct stat st {};
      if (::fstat(dfd, &st) == 0) {
        node->dev = st.st_dev;
        node->ino = st.st_ino;
        for (const Node* p = node->parent; p; p = p->parent) {
          if (p->dev == st.st_dev && p->ino == st.st_ino) {
            ::closedir(dir);
            return;
          }
        }
      }
    }
    std::vector<std::string> subdirs;
    std::vector<FileRecord> files;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        errno = 0;
        continue;
      }
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat ls {};
        if (::fstatat(dfd, name, &ls, AT_SYMLINK_NOFOLLOW) == 0)
          type = S_ISLNK(ls.st_mode) ? DT_LNK : S_ISDIR(ls.st_mode) ? DT_DIR : DT_REG;
      }
      bool is_dir = type == DT_DIR;
      const bool is_link = type == DT_LNK;
      if (is_link) {
        struct stat st {};
        is_dir = ::fstatat(dfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_dir) {
        // A link to a folder is a folder, not a file, even when not followed.
        if (!ignored_.count(name) && (follow_ || !is_link)) subdirs.emplace_back(name);
      } else {
        FileRecord file;
        file.name = name;
        file.ext = normalize_ext(file.name);
        files.push_back(std::move(file));
      }
      errno = 0;
    }
    const bool broken_off = errno != 0;
    ::closedir(dir);
    if (broken_off) return;

    node->files = std::move(files);
    node->children.reserve(subdirs.size());
    for (auto& name : subdirs) {
      auto child = std::make_unique<Node>();
      child->path = join_path(node->path, name);
      child->key = node->key == "." ? name : node->key + "/" + name;
      child->parent = node;
      node->children.push_back(std::move(child));
    }
    node->listed = true;
    for (auto& child : node->children) {
      Node* c = child.get();
      queue_.push([this, c] { list(c); });
    }
    for (std::size_t begin = 0; begin < node->files.size(); begin += FILES_PER_TASK) {
      const std::size_t end = std::min(node->files.size(), begin + FILES_PER_TASK);
      queue_.push([this, node, begin, end] {
        for (std::size_t i = begin; i < end; ++i) judge(node->path, node->files[i]);
      });
    }
  }

 private:
  // Size, binary judgement and line count of one file, opening it at most once.
  static void judge(const std::string& dir, FileRecord& file) {
    const std::string path = join_path(dir, file.name);
    struct stat st {};
    const bool have_status = ::stat(path.c_str(), &st) == 0;
    if (have_status) file.size = static_cast<std::uint64_t>(st.st_size);
    file.binary = true;
    if (is_binary_ext(file.ext)) return;  // never opened
    detail::ReadableFile f(path.c_str(), have_status ? &st : nullptr);
    if (!f.ok()) return;
    thread_local std::unique_ptr<char[]> buffer(new char[COUNT_CHUNK_BYTES]);
    char* buf = buffer.get();
    const auto head = f.read_full(buf, SNIFF_BYTES);
    if (!head || looks_binary(std::string_view(buf, *head))) return;
    if (have_status && st.st_size == 0) {
      file.binary = false;
      file.lines = 0;
      return;
    }
    // The sniffed bytes open the first 1 MiB chunk of the count.
    detail::LineCounter counter;
    std::size_t filled = *head;
    if (filled == SNIFF_BYTES) {
      const auto rest = f.read_full(buf + filled, COUNT_CHUNK_BYTES - filled);
      if (!rest) return;  // unreadable after all
      filled += *rest;
    }
    counter.feed(buf, filled);
    while (filled == COUNT_CHUNK_BYTES) {
      const auto got = f.read_full(buf, COUNT_CHUNK_BYTES);
      if (!got) return;
      filled = *got;
      counter.feed(buf, filled);
    }
    file.binary = false;
    file.lines = counter.lines();
  }

  const bool follow_;
  const std::set<std::string, std::less<>> ignored_;
  WorkQueue& queue_;
};

unsigned thread_count(unsigned asked) {
  if (asked == 0) {
    asked = std::thread::hardware_concurrency();
    if (asked == 0) asked = 4;
  }
  return std::clamp(asked, 1u, MAX_THREADS);
}

}  // namespace

std::vector<FolderRecord> walk_tree(const std::filesystem::path& root, const WalkOptions& options) {
  Node top;
  top.path = root.string();
  top.key = ".";
  WorkQueue queue;
  Walker walker(options, queue);
  queue.push([&] { walker.list(&top); });

  const unsigned threads = thread_count(options.threads);
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back([&] { queue.work(); });
  queue.work();
  for (auto& t : helpers) t.join();

  // Read back top-down: a folder, then each of its subfolders' subtrees in
  // listing order.
  std::vector<FolderRecord> out;
  std::vector<Node*> stack{&top};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (!node->listed) continue;
    out.push_back(FolderRecord{std::move(node->key), std::move(node->files)});
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

}  // namespace orvanta::file_line_report
