// DCC with another common client on the other end: irssi on the test
// ngircd. Files both ways, chats both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "dcc/dcc_common.h"
#include "dcc/dcc_registry.h"
#include "irc/connection.h"
#include "irc/interpreter.h"
#include "resources/ids.h"
#include "shell/startup.h"
#include "support/irssi_client.h"
#include "support/server_fixture.h"

namespace {

// Varied byte pattern for the transferred files, so a shifted or repeated block would not compare
// equal.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 253) & 0xFF);
  return bytes;
}

class IrssiDccTest : public ServerConversationTest {
 protected:
  void SetUp() override {
    ServerConversationTest::SetUp();
    // Stops when the base setup skipped or failed, so nothing runs without a server.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!IrssiClient::available()) GTEST_SKIP() << "irssi or tmux is not installed";
    reset_dcc_registry();
    dcc_receive = 1;
    dcc_chat = 1;
    auto_server_connect();
    ASSERT_TRUE(wait_shown(general, "Welcome"));
    const std::string home = dir.path() + "/irssi";
    const std::string dcc_settings =
        "/set dcc_autoget on\n/set dcc_autoget_masks *\n/set dcc_autochat_masks *\n"
        "/set dcc_download_path " +
        home +
        "/dl\n/set dcc_own_ip 127.0.0.1\n"
        "/set dcc_autorename off\n/set dcc_autoresume off\n/set dcc_autoaccept_lowports on\n";
    irssi = std::make_unique<IrssiClient>(home, server.port(), "irssibot", dcc_settings);
    ASSERT_TRUE(irssi->running());
    ASSERT_TRUE(irssi->wait_screen("Welcome")) << irssi->screen();
  }
  void TearDown() override {
    // irssi ends first so its DCC connections close before the wait for DCC threads.
    irssi.reset();
    EXPECT_TRUE(wait_dcc_threads(20000));
    reset_dcc_registry();
    ServerConversationTest::TearDown();
  }
  // The main window's handling of an offer that has reached the fixture's
  // recording main window.
  bool take_offer(ULONG msg) {
    const bool arrived = process_events_until(
        [&] {
          for (const auto& m : recorded_main_messages())
            if (m.msg == msg) return true;
          return false;
        },
        15000);
    clear_recorded_main_messages();
    if (arrived) MyWindowProc(hwndFrame, msg, kParamNotRead, 0);
    return arrived;
  }
  std::unique_ptr<IrssiClient> irssi;
};

TEST_F(IrssiDccTest, FilesBothWaysAndChatsBothWays) {
  // A file to irssi, several blocks and a short tail.
  const std::string out = pattern(300 * 1024 + 17);
  dir.write("to_irssi.bin", out);
  write_to_server(general, "/DCCSEND irssibot " + dir.path() + "/to_irssi.bin");
  EXPECT_TRUE(wait_shown(general, "DCC SEND irssibot file to_irssi.bin is complete", 30000))
      << irssi->screen();
  EXPECT_TRUE(
      process_events_until([&] { return irssi->downloaded("to_irssi.bin") == out; }, 15000));

  // A file from irssi.
  const std::string in = pattern(200 * 1024 + 3);
  dir.write("from_irssi.bin", in);
  std::filesystem::create_directory(dir.path() + "/in");
  // The trailing slash matters: the receive dialog proposes this directory joined with the offered
  // name.
  dccdefaultpath.set(dir.path() + "/in/");
  irssi->type("/dcc send quorvi " + dir.path() + "/from_irssi.bin");
  ASSERT_TRUE(take_offer(UM_DCCSEND_OFFER)) << irssi->screen();
  // All DCC dialogs; exactly one, the receive dialog, must be open.
  const auto dialogs = [] {
    std::vector<HWND> found;
    for (const auto& e : dcc_corr_entries()) found.push_back(e.hwnd);
    return found;
  }();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(query_item_text(dialogs[0], IDC_DCC_FILE), dir.path() + "/in/from_irssi.bin");
  send(dialogs[0], WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);
  // After Receive the only entry is the status dialog.
  const auto stats = dcc_corr_entries();
  ASSERT_EQ(stats.size(), 1u);
  // The status dialog's cancel button reads "Complete" once the receive ends.
  EXPECT_TRUE(process_events_until(
      [&] { return query_item_text(stats[0].hwnd, DID_CANCEL) == "Complete"; }, 30000))
      << irssi->screen();
  EXPECT_EQ(dir.read("in/from_irssi.bin"), in);

  // A chat offered by Quorvi.
  set_dialog_hook([](HWND dlg, int id) {
    if (id != DLG_ENTRY) return;
    set_item_text(dlg, 258, "irssibot");
    post(dlg, WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON);
  });
  send(hwndChatDlg, WM_COMMAND, CMD_ENTER_DCC_CHAT, CMDSRC_MENU);
  set_dialog_hook(nullptr);
  nick_corr* rec = find_nick_corr("irssibot");
  ASSERT_NE(rec, nullptr);
  rec->wrap_width = 500;
  ASSERT_TRUE(wait_shown(rec, "Connection Established", 15000)) << irssi->screen();
  write_to_server(rec, "hello irssi from quorvi");
  // irssi shows a chat in a window of its own.
  irssi->type("/window goto =quorvi");
  EXPECT_TRUE(irssi->wait_screen("hello irssi from quorvi")) << irssi->screen();
  irssi->type("/msg =quorvi hello quorvi from irssi");
  EXPECT_TRUE(wait_shown(rec, "*irssibot* hello quorvi from irssi"));
  irssi->type("/dcc close chat quorvi");
  EXPECT_TRUE(wait_shown(rec, "DCC Connection Terminated", 15000));
  // The first chat's threads must end before the second chat starts.
  EXPECT_TRUE(wait_dcc_threads(10000));

  // A chat offered by irssi.
  send_item(rec->hwnd, kChatList, LM_DELETEALL);
  irssi->type("/dcc chat quorvi");
  ASSERT_TRUE(take_offer(UM_DCCCHAT_OFFER)) << irssi->screen();
  ASSERT_TRUE(wait_shown(rec, "DCC Connection Established", 15000)) << irssi->screen();
  ASSERT_TRUE(irssi->wait_screen("DCC CHAT connection with quorvi")) << irssi->screen();
  irssi->type("/msg =quorvi second chat");
  EXPECT_TRUE(wait_shown(rec, "*irssibot* second chat"));
  write_to_server(rec, "/ME waves at irssi");
  irssi->type("/window goto =quorvi");
  EXPECT_TRUE(irssi->wait_screen("waves at irssi")) << irssi->screen();
  send(rec->hwnd, WM_COMMAND, CMD_CLOSE_WINDOW, CMDSRC_MENU);
  // The notice lands in the general window because the private window has closed.
  EXPECT_TRUE(wait_shown(general, "DCC Connection Terminated"));
}

}  // namespace
