// quorvi.ini: key=value lines, looked up in the file as it is now and
// rewritten whole on every change.
//
// A change is written to a temporary file beside the settings file and renamed
// over it, so a reader on another thread (or a crash) sees either the old file
// or the new one, never an empty or half-written one.
#include "settings/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "common/text.h"
#include "platform/platform.h"

namespace {

// The reader takes a line in pieces of at most this many characters including
// its LF, so a longer line reads as several lines.
constexpr std::size_t kPiece = 253;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close went well (it can report a
  // failed delayed write).
  bool reset() {
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

// Two writers in this process must not both start from the same old content,
// or the second rename would drop the first one's change.
std::mutex g_write_mutex;

// The key a line defines; false for comments and lines without '='.
bool line_key(std::string_view line, std::string_view* key) {
  if (line.empty() || line[0] == ':' || line[0] == ' ') return false;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = line.substr(0, eq);
  return true;
}

// Next piece as the reader sees it, from `pos` on: its text without its line
// end. CR LF counts as LF, and a piece ends after its LF or at kPiece
// characters. False at the end.
bool next_piece(std::string_view content, std::size_t& pos, std::string_view& text) {
  if (pos >= content.size()) return false;
  const std::size_t start = pos;
  const std::size_t limit = std::min(content.size(), start + kPiece);
  const std::string_view window = content.substr(start, limit - start);
  std::size_t end = window.find('\n');
  if (end != std::string_view::npos) {
    end += start;
    pos = end + 1;
    if (end > start && content[end - 1] == '\r') --end;
  } else if (limit < content.size() && content[limit - 1] == '\r' && content[limit] == '\n') {
    // The piece's last character begins a CR LF.
    end = limit - 1;
    pos = limit + 1;
  } else {
    end = pos = limit;
  }
  text = content.substr(start, end - start);
  return true;
}

bool read_all(int fd, std::string& content) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.append(buf, static_cast<std::size_t>(n));
  }
}

bool write_all(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// True when the reader, which takes a line longer than a piece as several
// lines, finds `key` at the start of one of its later pieces. `line` is
// without its line end, which the reader counts as one character.
bool piece_defines_key(std::string_view line, std::string_view key) {
  for (std::size_t at = kPiece; at < line.size(); at += kPiece) {
    std::string_view name;
    const std::string_view piece = line.substr(at, kPiece);
    if (line_key(piece, &name) && iequals_ascii(name, key)) return true;
  }
  return false;
}

bool secret_key(std::string_view name) {
  for (const char* key : kSecretKeys)
    if (iequals_ascii(name, key)) return true;
  return false;
}

// True when `text`, a line or the rest of one from where the reader starts a
// piece, gives a password a value that is not blanks only.
bool sets_secret(std::string_view text) {
  std::string_view name;
  return line_key(text, &name) && secret_key(name) &&
         text.substr(name.size() + 1).find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace

// Whole lines are looked at as well as the pieces the reader splits a long
// one into: a password whose value runs past the first piece is still in the
// file, whatever a read of it returns.
bool holds_secret(std::string_view content) {
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (sets_secret(line)) return true;
    for (std::size_t at = kPiece; at < line.size(); at += kPiece)
      if (sets_secret(line.substr(at))) return true;
    start = end + 1;
  }
  return false;
}

// The new file's content. Whole lines are copied, however long: a line the
// reader splits into pieces must not be cut, nor a piece of it taken for a
// key of its own. Where such a piece would define the key for the reader
// before any line that does, the new setting goes in before that line, so
// what is written is what is read back.
std::string with_setting(const std::string& old, std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(old.size() + 2 * (key.size() + value.size() + 2));
  bool replaced = false;
  std::size_t start = 0;
  while (start < old.size()) {
    std::size_t end = old.find('\n', start);
    const bool has_lf = end != std::string::npos;
    if (!has_lf) end = old.size();
    std::string_view line(old.data() + start, end - start);
    if (has_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!replaced && piece_defines_key(line, key)) {
      out.append(key).append("=").append(value).append("\n");
      replaced = true;
    }
    std::string_view line_name;
    if (line_key(line, &line_name) && iequals_ascii(line_name, key)) {
      out.append(key).append("=").append(value);
      replaced = true;
    } else {
      out.append(line);
      // A value ending in CR keeps it only while a CR LF follows: a bare LF
      // after it would make the two read as one line end.
      if (!line.empty() && line.back() == '\r') out.push_back('\r');
    }
    // A last line without its LF gets one, so an appended setting cannot run
    // into it.
    out.push_back('\n');
    start = end + 1;
  }
  if (!replaced) out.append(key).append("=").append(value).append("\n");
  return out;
}

namespace {

// Where the file really lives: a settings file that is a symbolic link is
// updated at its target, and the link stays.
std::string target_path() {
  struct stat st {};
  if (::lstat(kSettingsFile, &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(kSettingsFile, resolved) != nullptr) return resolved;
  }
  return kSettingsFile;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The content of the settings file as last read. Lookups come after every
// server line (the notify poll), so the file is read again only when it is
// no longer the same file: another inode (every write renames a new file
// in), size, or change time. A hand edit changes at least the change time.
struct LastRead {
  static constexpr time_t kSettledSeconds = 2;
  bool valid = false;
  struct stat st {};
  std::string content;

  static bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
  bool unchanged(const struct stat& now) const {
    return valid && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
           now.st_size == st.st_size && same_time(now.st_mtim, st.st_mtim) &&
           same_time(now.st_ctim, st.st_ctim);
  }
  // False when the file cannot be opened or read.
  bool refresh() {
    struct stat now {};
    if (::stat(kSettingsFile, &now) == 0 && unchanged(now)) return true;
    valid = false;
    Fd fd(::open(kSettingsFile, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return false;
    content.clear();
    if (!read_all(fd.get(), content)) return false;
    // File times tick coarsely: a change made in the same tick as an
    // earlier one can leave every field above as it was. Only a file that
    // has stood still for a while is taken as read.
    timespec clock_now{};
    ::clock_gettime(CLOCK_REALTIME, &clock_now);
    const auto changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    valid = clock_now.tv_sec - changed >= kSettledSeconds;
    return true;
  }
};

std::mutex g_read_mutex;
LastRead g_last_read;

// A writer holds a lock on its temporary from just after making it until it
// has been renamed, so one nobody holds was left by a writer that died (a
// crash, a kill) and goes; otherwise every such death would leave one more
// copy of the settings behind.
void remove_abandoned_temporaries(const std::string& target, const std::string& own) {
  const std::string dir = directory_of(target);
  const std::size_t slash = target.rfind('/');
  const std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
  const std::size_t own_slash = own.rfind('/');
  const std::string own_name = own_slash == std::string::npos ? own : own.substr(own_slash + 1);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    // mkostemp's six characters follow the prefix.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
        name == own_name)
      continue;
    const std::string path = dir + "/" + name;
    Fd abandoned(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (abandoned.get() >= 0 && ::flock(abandoned.get(), LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
  }
  ::closedir(listing);
}

}  // namespace

int find_setting(std::string_view content, std::string_view key, std::string& value) {
  std::string_view line;
  std::size_t pos = 0;
  while (next_piece(content, pos, line)) {
    std::string_view name;
    if (!line_key(line, &name) || !iequals_ascii(name, key)) continue;
    const std::string_view found = line.substr(name.size() + 1);
    if (found.empty()) {
      value.assign(1, ' ');
    } else {
      value.assign(found.data(), found.size());
    }
    return 1;
  }
  value.assign(1, ' ');
  return 0;
}

int read_ini(std::string_view key, std::string& value) {
  std::lock_guard lock(g_read_mutex);
  if (!g_last_read.refresh()) return 0;
  return find_setting(g_last_read.content, key, value);
}

namespace {

// One atomic rewrite of the settings file: `change` turns the old content
// into the new one.
template <typename Change>
int rewrite_file(Change change, SettingsPrivacy* privacy) {
  if (privacy != nullptr) *privacy = SettingsPrivacy::Unchanged;
  std::lock_guard lock(g_write_mutex);

  // Opened for reading and writing, as an update needs: a settings file the
  // user made read-only stays as it is.
  const std::string target = target_path();
  Fd old_fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  if (old_fd.get() < 0) return 1;
  struct stat st {};
  std::string old;
  if (::fstat(old_fd.get(), &st) != 0 || !read_all(old_fd.get(), old)) return 1;
  old_fd.reset();

  const std::string content = change(old);
  // mkostemp makes the temporary for its owner alone (0600), so a password
  // is never in a file others may read: the new file keeps that when it
  // holds one, and otherwise takes the old file's mode before it is renamed.
  mode_t mode = st.st_mode & 07777;
  const bool secret = holds_secret(content);
  const bool tightened = secret && (mode & (S_IRWXG | S_IRWXO)) != 0;
  if (secret) mode &= ~static_cast<mode_t>(S_IRWXG | S_IRWXO);

  std::string tmp_path = target + ".tmp-XXXXXX";
  Fd tmp(::mkostemp(tmp_path.data(), O_CLOEXEC));
  if (tmp.get() < 0) return 1;
  ::flock(tmp.get(), LOCK_EX);
  remove_abandoned_temporaries(target, tmp_path);
  // Closed only after the rename, so the lock covers the temporary for as
  // long as it has its name; fsync has already reported any failed write.
  const bool written = write_all(tmp.get(), content) && ::fchmod(tmp.get(), mode) == 0 &&
                       ::fsync(tmp.get()) == 0 && ::rename(tmp_path.c_str(), target.c_str()) == 0;
  tmp.reset();
  if (!written) {
    ::unlink(tmp_path.c_str());
    return 1;
  }
  // Makes the rename itself durable; the new content is already in place.
  Fd dir(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  if (privacy != nullptr && tightened) *privacy = SettingsPrivacy::Tightened;
  return 0;
}

}  // namespace

int write_ini(std::string_view key, std::string_view value, SettingsPrivacy* privacy) {
  return rewrite_file([&](const std::string& old) { return with_setting(old, key, value); },
                      privacy);
}

int write_ini_batch(const std::vector<IniSetting>& settings, SettingsPrivacy* privacy) {
  if (privacy != nullptr) *privacy = SettingsPrivacy::Unchanged;
  if (settings.empty()) return 0;
  return rewrite_file(
      [&](const std::string& old) {
        std::string content = old;
        for (const IniSetting& setting : settings)
          content = with_setting(content, setting.key, setting.value);
        return content;
      },
      privacy);
}

// Under the writers' lock, so no rewrite renames a new file in between the
// look at the content and the change of mode.
SettingsPrivacy secure_settings_file() {
  std::lock_guard lock(g_write_mutex);
  const std::string target = target_path();
  Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  std::string content;
  if (fd.get() < 0 || !read_all(fd.get(), content)) return SettingsPrivacy::Unchanged;
  fd.reset();
  if (!holds_secret(content) || file_private_to_owner(target)) return SettingsPrivacy::Unchanged;
  return make_file_private_to_owner(target) ? SettingsPrivacy::Tightened
                                            : SettingsPrivacy::TightenFailed;
}
