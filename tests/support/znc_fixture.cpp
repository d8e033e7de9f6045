#include "support/znc_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/irc_peer.h"
#include "support/ngircd_fixture.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The bouncer stores SHA-256 of the password followed by the salt, in hex.
// coreutils computes it; the input goes through a file to stay clear of
// the shell.
std::string salted_sha256_hex(const std::string& dir, const std::string& password,
                              const std::string& salt) {
  const std::string input = dir + "/hash-input";
  std::ofstream(input, std::ios::binary) << password << salt;
  std::string digest;
  if (FILE* p = ::popen(("sha256sum < '" + input + "'").c_str(), "r")) {
    char hex[65] = {};
    if (std::fread(hex, 1, 64, p) == 64) digest = hex;
    ::pclose(p);
  }
  std::filesystem::remove(input);
  return digest;
}

std::string random_salt() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string salt;
  for (int i = 0; i < 20; ++i) salt += kAlphabet[pick(device)];
  return salt;
}

std::string config_text(std::uint16_t port, std::uint16_t upstream_port, const std::string& hash,
                        const std::string& salt) {
  std::ostringstream out;
  out << "Version = 1.8.0\n"
      // The network connection starts at once, and may start again at once
      // when a test restarts its server.
      << "ConnectDelay = 0\nServerThrottle = 0\n"
      << "<Listener irc>\n"
      << "  Host = 127.0.0.1\n  Port = " << port << "\n"
      << "  IPv4 = true\n  IPv6 = false\n  SSL = false\n  AllowIRC = true\n  AllowWeb = false\n"
      << "</Listener>\n"
      << "<User " << ZncBouncer::kUser << ">\n"
      << "  Nick = " << ZncBouncer::kNick << "\n  AltNick = " << ZncBouncer::kNick << "_\n"
      << "  Ident = " << ZncBouncer::kUser
      << "\n  RealName = Alice through the bouncer\n"
      // Channel lines are kept while no client is attached and played back,
      // then dropped, when one attaches.
      << "  AutoClearChanBuffer = true\n  ChanBufferSize = 50\n"
      << "  <Pass password>\n"
      << "    Method = sha256\n    Hash = " << hash << "\n    Salt = " << salt << "\n"
      << "  </Pass>\n"
      << "  <Network " << ZncBouncer::kNetwork << ">\n"
      << "    Server = 127.0.0.1 " << upstream_port << "\n"
      << "  </Network>\n"
      << "</User>\n";
  return out.str();
}

}  // namespace

bool ZncBouncer::available() {
  return ::access(kBinary, X_OK) == 0;
}

ZncBouncer::ZncBouncer(std::uint16_t upstream_port) : upstream_port_(upstream_port) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-znc-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  port_ = free_loopback_port();
}

ZncBouncer::~ZncBouncer() {
  stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool ZncBouncer::write_config() const {
  std::error_code error;
  std::filesystem::create_directories(dir_ + "/configs", error);
  if (error) return false;
  const std::string salt = random_salt();
  const std::string hash = salted_sha256_hex(dir_, kPassword, salt);
  if (hash.size() != 64) return false;
  std::ofstream out(dir_ + "/configs/znc.conf", std::ios::trunc);
  out << config_text(port_, upstream_port_, hash, salt);
  return static_cast<bool>(out);
}

// The IRC server knows the bouncer's nick once the bouncer has registered.
bool ZncBouncer::on_network(int timeout_ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  IrcPeer watcher;
  if (!watcher.connect(upstream_port_, "zncwatch", timeout_ms)) return false;
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < end) {
    watcher.send(std::string("ISON ") + kNick);
    const auto reply = watcher.wait_line(" 303 ", 500);
    seen = reply && reply->find(std::string(":") + kNick) != std::string::npos;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  watcher.send("QUIT");
  return seen;
}

bool ZncBouncer::start(int timeout_ms) {
  if (running()) return true;
  if (dir_.empty() || port_ == 0 || !available() || !write_config()) return false;
  // As root the bouncer waits half a minute before it starts even when told
  // root is fine, so root's tests run it as an unprivileged user that owns
  // its data directory.
  const auto user = unprivileged_user_if_root();
  if (user) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
      (void)!::chown(entry.path().c_str(), user->uid, user->gid);
    (void)!::chown(dir_.c_str(), user->uid, user->gid);
  }
  pid_ = spawn_logged({kBinary, "--foreground", "--no-color", "--datadir", dir_}, dir_ + "/znc.log",
                      user);
  if (pid_ <= 0) return false;
  watchdog_.watch(pid_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (child_ended(pid_)) {
      pid_ = -1;  // ended on its own: a bad configuration or a taken port
      watchdog_.stand_down();
      return false;
    }
    if (tcp_connects("127.0.0.1", port_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (on_network(static_cast<int>(left.count()))) return true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return false;
}

void ZncBouncer::stop(int timeout_ms) {
  watchdog_.stand_down();
  stop_child(pid_, timeout_ms);
}

std::string ZncBouncer::log() const {
  return read_file(dir_ + "/znc.log");
}
