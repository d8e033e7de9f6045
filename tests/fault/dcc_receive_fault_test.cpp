// File receives that go wrong on the far side or on our own disk: the file
// must hold exactly what arrived or what fit, and the status dialog must say
// what happened.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "dcc/dcc_fixture.h"
#include "dcc/dcc_send.h"
#include "fault/fault_support.h"

namespace {

constexpr int kWait = 10000;

class DccReceiveFaultTest : public DccTest {
 protected:
  // An offer of `name` from bob, as the server passes it on, answered with
  // Receive in the dialog it opens; returns the status dialog.
  HWND receive_offered(const std::string& name, std::uint16_t port, std::size_t size) {
    receive_offer("bob", strfmt("\001DCC SEND %s %u %u %zu\001", name.c_str(),
                                static_cast<unsigned>(kLoopbackAddr), port, size));
    main_window(UM_DCCSEND_OFFER);
    const auto offers = dcc_dialogs(DLG_DCC);
    if (offers.empty()) return 0;
    send(offers.back(), WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
    const auto stats = dcc_dialogs(DLG_DCC_STATUS);
    return stats.empty() ? 0 : stats.back();
  }
};

struct VanishCase {
  const char* name;
  bool read_last_ack;
};
void PrintTo(const VanishCase& c, std::ostream* os) {
  *os << c.name;
}

// The sending peer in a child process: sends `blocks` blocks, reading the
// acknowledgement of each, then `tail` bytes more, whose acknowledgement it
// reads only when `read_last_ack`. Then it raises `sent` and waits to be
// killed. Killed with an acknowledgement unread, its end resets the
// connection instead of closing it.
void vanishing_sender(SOCKET listener, const std::string& data, std::size_t block,
                      std::size_t blocks, std::size_t tail, bool read_last_ack,
                      const ChildSignal& sent) {
  const SOCKET s = sock_accept(listener);
  if (s < 0) return;
  auto read_ack = [s] {
    unsigned char ack[4];
    std::size_t have = 0;
    while (have < sizeof ack) {
      const long got = sock_recv(s, ack + have, sizeof ack - have);
      if (got <= 0) return false;
      have += static_cast<std::size_t>(got);
    }
    return true;
  };
  for (std::size_t i = 0; i < blocks; ++i) {
    if (sock_send(s, data.data() + i * block, block) < 0 || !read_ack()) return;
  }
  if (sock_send(s, data.data() + blocks * block, tail) < 0) return;
  if (read_last_ack && !read_ack()) return;
  sent.raise();
  for (;;) ::pause();
}

class PeerVanishesTest : public DccReceiveFaultTest,
                         public ::testing::WithParamInterface<VanishCase> {};

TEST_P(PeerVanishesTest, FileHoldsExactlyWhatArrived) {
  const VanishCase& c = GetParam();
  constexpr std::size_t kBlock = 1024;
  constexpr std::size_t kBlocks = 7;
  constexpr std::size_t kTail = 300;
  constexpr std::size_t kArrived = kBlocks * kBlock + kTail;
  const std::string data = file_bytes(3 * kArrived);

  SocketGuard listener(sock_create());
  std::uint16_t port = 0;
  ASSERT_GT(listener.get(), 0);
  ASSERT_EQ(sock_bind(listener.get(), kLoopbackAddr, 0), 0);
  ASSERT_EQ(sock_listen(listener.get(), 1), 0);
  ASSERT_EQ(sock_local_addr(listener.get(), nullptr, &port), 0);
  ChildSignal sent;
  ChildProcess peer([&] {
    vanishing_sender(listener.get(), data, kBlock, kBlocks, kTail, c.read_last_ack, sent);
  });
  ASSERT_TRUE(peer.started());

  const HWND stat = receive_offered("vanish.bin", port, data.size());
  ASSERT_NE(stat, 0u);
  ASSERT_TRUE(process_events_until([&] { return sent.take(0); }, kWait));
  peer.kill_now();

  // A stream that ends before the offered size is a failed transfer: the
  // dialog says so, and the general window how much came of how much was
  // offered.
  EXPECT_TRUE(wait_item(stat, IDC_DCCSTAT_STATE, "Send/Recv Error"));
  EXPECT_TRUE(wait_dcc_threads(kWait));
  process_events(0);
  EXPECT_EQ(item(stat, DID_CANCEL), "Cancel");
  EXPECT_EQ(item(stat, IDC_DCCSTAT_SIZE), std::to_string(data.size()));
  EXPECT_EQ(shown_general(),
            std::vector<std::string>{strfmt("DCC RECV bob file vanish.bin failed, received %zu "
                                            "of %zu bytes",
                                            kArrived, data.size())});
  const std::string got = dir.read("vanish.bin");
  EXPECT_EQ(got.size(), kArrived);
  EXPECT_TRUE(got == data.substr(0, kArrived)) << "the received bytes differ from those sent";
}

constexpr VanishCase kVanishCases[] = {
    {"after reading every acknowledgement", true},
    {"with an acknowledgement unread", false},
};

INSTANTIATE_TEST_SUITE_P(Killed, PeerVanishesTest, ::testing::ValuesIn(kVanishCases),
                         [](const ::testing::TestParamInfo<VanishCase>& info) {
                           return std::string(info.param.read_last_ack ? "AllAcksRead"
                                                                       : "AckUnread");
                         });

// A tmpfs of a fixed size at `path`, unmounted again at the end (lazily, so
// an open file cannot keep it).
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const std::string& size) : path_(path) {
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

struct DiskCase {
  const char* name;
  std::size_t size;  // bytes offered and sent
  bool fits;
};
void PrintTo(const DiskCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDiskTest : public DccReceiveFaultTest, public ::testing::WithParamInterface<DiskCase> {};

// Found so: the count went on past what the disk took, the status said
// "Complete", and the blocks refused at the last flush were lost unsaid.
TEST_P(FullDiskTest, RefusedWritesAreNeitherCountedNorReportedComplete) {
  const DiskCase& c = GetParam();
  const std::string disk_path = dir.path() + "/disk";
  SmallDisk disk(disk_path, "64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();
  dccdefaultpath.set(disk_path);

  const std::string data = file_bytes(c.size);
  SendingPeer peer(data, 2048);
  const HWND stat = receive_offered("big.bin", peer.port(), data.size());
  ASSERT_NE(stat, 0u);
  EXPECT_TRUE(process_events_until([&] { return peer.done(); }, kWait));
  EXPECT_TRUE(wait_dcc_threads(kWait));
  process_events(0);

  const std::string got = dir.read("disk/big.bin");
  if (c.fits) {
    EXPECT_EQ(item(stat, DID_CANCEL), "Complete");
    EXPECT_EQ(item(stat, IDC_DCCSTAT_STATE), std::to_string(c.size));
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    return;
  }
  EXPECT_EQ(item(stat, IDC_DCCSTAT_STATE), "File Write Error");
  EXPECT_EQ(item(stat, DID_CANCEL), "Cancel");
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), data.size());
  EXPECT_TRUE(got == data.substr(0, got.size())) << "the kept bytes differ from those sent";
  // Nothing is printed for a receive, whatever its outcome.
  EXPECT_EQ(shown_general(), std::vector<std::string>{});
}

// The file is written through a buffer of 64 KiB: one block more than the
// disk takes is refused only when the file is closed.
constexpr DiskCase kDiskCases[] = {
    {"fits", 40000, true},
    {"fills the disk exactly", 64 * 1024, true},
    {"one block too many, refused at the close", 64 * 1024 + 2048, false},
    {"refused in the middle", 256 * 1024, false},
};

INSTANTIATE_TEST_SUITE_P(Tmpfs64k, FullDiskTest, ::testing::ValuesIn(kDiskCases),
                         [](const ::testing::TestParamInfo<DiskCase>& info) {
                           return std::to_string(info.param.size) + "Bytes";
                         });

}  // namespace
