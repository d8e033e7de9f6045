/*
 * Drives DCC file transfers end to end through the same dialogs a user sees. The other end is a
 * scripted ReceivingPeer or SendingPeer socket, or this process itself fed its own offer back.
 * Each test checks the bytes on disk or at the peer, the status dialog's fields and buttons, the
 * lines sent to the server, and the general window's messages. Transfers run on DCC threads, so
 * results are read only after waiting on dialog text or wait_dcc_threads. The registry of open DCC
 * windows is checked as dialogs open and close, and the last test works that registry directly
 * without the fixture.
 */
#include <filesystem>

#include "conversation/messages.h"
#include "conversation/program_state.h"
#include "dcc/dcc_send.h"
#include "dcc_fixture.h"
#include "irc/interpreter.h"
#include "resources/resources.h"
#include "ui/dcc_status_dialog.h"

namespace {

using Lines = std::vector<std::string>;

// Outgoing files live in out/ while receives are written at the top of the temporary directory.
// This keeps a file sent to this same process apart from the copy its receive writes.
class DccTransferTest : public DccTest {
 protected:
  void SetUp() override {
    DccTest::SetUp();
    std::filesystem::create_directory(dir.path() + "/out");
  }
  // Writes out/<name> and returns its path.
  std::string outgoing(const std::string& name, const std::string& bytes) {
    dir.write("out/" + name, bytes);
    return dir.path() + "/out/" + name;
  }
};

// Sizes cover an empty file, one byte, exactly the default 1024-byte block and one byte past it,
// and 5 MiB for the 30-second waits. The offer the send dialog produces is fed back as an incoming
// offer from the same nickname, so both ends are this process.
TEST_F(DccTransferTest, FilesOfEverySizeArriveByteIdenticalBetweenTwoQuorvis) {
  const std::size_t sizes[] = {0, 1, 1024, 1025, 5u << 20};
  int n = 0;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    // Each round gets its own name, so one round's received file never collides with the next
    // round's.
    const std::string name = "f" + std::to_string(++n) + ".bin";
    const std::string bytes = file_bytes(size);
    const HWND sender = send_through_dialog("bob", outgoing(name, bytes));
    ASSERT_NE(sender, 0u);
    const std::string offer = next_offer();
    // The sender picks the port, so offer_port reads it back out of the offer; only the name and
    // size are pinned.
    EXPECT_EQ(offer, strfmt("\001DCC SEND %s 2130706433 %u %zu\001", name.c_str(),
                            offer_port(offer), size));

    receive_offer("bob", offer);
    const HWND dlg = offer_dialog();
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(item(dlg, IDC_DCC_NICK), "bob");
    EXPECT_EQ(item(dlg, IDC_DCC_FILE), name);
    EXPECT_EQ(item(dlg, CMD_OK), "Receive");
    const HWND receiver = press_receive(dlg);
    ASSERT_NE(receiver, 0u);

    EXPECT_TRUE(wait_item(sender, DID_CANCEL, "Complete", 30000));
    // An empty stream ends at the receiver's first read.
    if (size == 0) {
      EXPECT_TRUE(wait_item(receiver, IDC_DCCSTAT_STATE, "Send/Recv Error"));
    } else {
      EXPECT_TRUE(wait_item(receiver, DID_CANCEL, "Complete", 30000));
    }
    EXPECT_TRUE(wait_shown(general, "DCC SEND bob file " + name + " is complete"));
    // The threads must finish before the file is read, and process_events(0) then delivers
    // whatever they posted to the dialogs before item() reads them.
    EXPECT_TRUE(wait_dcc_threads(10000));
    process_events(0);
    EXPECT_EQ(dir.read(name), bytes);
    for (HWND stat : {sender, receiver}) {
      EXPECT_EQ(item(stat, IDC_DCCSTAT_NICK), "bob");
      EXPECT_EQ(item(stat, IDC_DCCSTAT_FILE), name);
      EXPECT_EQ(item(stat, IDC_DCCSTAT_SIZE), std::to_string(size));
      // With an empty file the sender shows "Complete Connect" and the receiver an error, though
      // the empty copy still matches. Otherwise the state field holds the byte count.
      EXPECT_EQ(item(stat, IDC_DCCSTAT_STATE), size == 0 && stat == sender ? "Complete Connect"
                                               : size == 0                 ? "Send/Recv Error"
                                                                           : std::to_string(size));
    }
  }
}

// Absent key gives 1024, values below 256 rise to 256 and above 2048 fall to 2048, and an
// unparsable value gives 256. Each file is 3 blocks plus 7 bytes, for example 775 bytes at 256,
// seen by the peer as chunks 256, 256, 256, 7.
TEST_F(DccTransferTest, BlockSizeComesFromTheSettingWithinItsBounds) {
  struct Case {
    const char* setting;  // nullptr: no such key
    std::size_t block;
  };
  const Case cases[] = {{nullptr, 1024}, {"100", 256},   {"256", 256}, {"1024", 1024},
                        {"2048", 2048},  {"5000", 2048}, {"x", 256}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(absent)");
    // The absent case writes an empty file rather than leaving the previous round's setting in
    // place.
    dir.write("quorvi.ini", c.setting ? std::string("dcc_send_size=") + c.setting + "\n" : "");
    EXPECT_EQ(dcc_block_size(), static_cast<int>(c.block));
    const std::string bytes = file_bytes(3 * c.block + 7);
    const std::string path = outgoing("b" + std::to_string(++n), bytes);
    write_to_server(general, "/DCCSEND bob " + path);
    ReceivingPeer peer(offer_port(next_offer()), 4);
    peer.join();
    EXPECT_EQ(peer.received(), bytes);
    EXPECT_EQ(peer.chunks(), (std::vector<std::size_t>{c.block, c.block, c.block, 7}));
    EXPECT_TRUE(wait_dcc_threads(10000));
  }
}

// One 10245-byte file is sent once for each acknowledgement width from 1 to 10 the peer is built
// with. clear_windows lets shown_general see only this round's line.
TEST_F(DccTransferTest, TypedSendWithAnyAcknowledgementWidthCompletes) {
  const std::string bytes = file_bytes(10 * 1024 + 5);
  const std::string path = outgoing("acks.bin", bytes);
  for (int width = 1; width <= 10; ++width) {
    SCOPED_TRACE(width);
    clear_windows();
    write_to_server(general, "/DCCSEND bob " + path);
    // Shown at once, with the path as typed; no status dialog.
    EXPECT_EQ(shown_general(), Lines{"DCC SEND bob file " + path});
    EXPECT_TRUE(dcc_dialogs(DLG_DCC_STATUS).empty());
    ReceivingPeer peer(offer_port(next_offer()), width);
    // The completion line names the file by its base name, unlike the start line, which shows the
    // path as typed.
    EXPECT_TRUE(wait_shown(general, "DCC SEND bob file acks.bin is complete"));
    peer.join();
    EXPECT_EQ(peer.received(), bytes);
    EXPECT_TRUE(wait_dcc_threads(10000));
  }
}

TEST_F(DccTransferTest, SendFailures) {
  // The peer reads the first block and goes away without acknowledging.
  const HWND stat = send_through_dialog("bob", outgoing("cut.bin", file_bytes(5000)));
  {
    // The peer's scope ends only after both failure signs were seen.
    ReceivingPeer peer(offer_port(next_offer()), 4, 1);
    EXPECT_TRUE(wait_item(stat, IDC_DCCSTAT_STATE, "Send/Recv Error"));
    EXPECT_TRUE(wait_shown(general, "DCC SEND bob file cut.bin failed send/recv error"));
  }
  // After a failure the button stays Cancel and does not turn to Complete.
  EXPECT_EQ(item(stat, DID_CANCEL), "Cancel");

  // Two lines, the NOTICE and the offer itself. The later empty checks rely on sent() holding only
  // what came after this call.
  const Lines offer_lines = sent();
  ASSERT_EQ(offer_lines.size(), 2u);
  EXPECT_EQ(offer_lines[0], "NOTICE bob :DCC SEND 127.0.0.1 cut.bin");

  // A file that is not there: no offer goes out.
  const HWND missing = send_through_dialog("bob", dir.path() + "/out/nosuch.bin");
  EXPECT_TRUE(wait_item(missing, IDC_DCCSTAT_STATE, "Open Error"));
  EXPECT_TRUE(wait_shown(general, "DCC SEND bob file nosuch.bin failed file open error"));
  // The status dialog shows only the base name even though a full path was given.
  EXPECT_EQ(item(missing, IDC_DCCSTAT_FILE), "nosuch.bin");
  EXPECT_EQ(sent(), Lines{});

  // A directory is no file to send either.
  const HWND directory = send_through_dialog("bob", dir.path() + "/out");
  EXPECT_TRUE(wait_item(directory, IDC_DCCSTAT_STATE, "Open Error"));
  EXPECT_EQ(sent(), Lines{});
}

TEST_F(DccTransferTest, SendDialogNeedsNickAndFileAndClosesWithoutSending) {
  // The file field is preset from dccdefaultpath, and with dccTempNick empty the registry entry
  // carries no nickname.
  dccdefaultpath.set(dir.path() + "/out/");
  dccTempNick.set("");
  send(hwndChatDlg, WM_COMMAND, CMD_ENTER_DCC_SEND, CMDSRC_MENU);
  const HWND dlg = dcc_dialogs(DLG_DCC).back();
  EXPECT_EQ(item(dlg, IDC_DCC_FILE), dir.path() + "/out/");
  EXPECT_EQ(dcc_corr_entries().back().name, "DCC - ");
  send(dlg, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);  // no nickname
  EXPECT_TRUE(is_window(dlg));
  set_item_text(dlg, IDC_DCC_NICK, "bob");
  set_item_text(dlg, IDC_DCC_FILE, "");
  send(dlg, WM_COMMAND, CMD_OK, CMDSRC_PUSHBUTTON);  // no file
  EXPECT_TRUE(is_window(dlg));
  EXPECT_TRUE(dcc_dialogs(DLG_DCC_STATUS).empty());

  // Select File puts the chosen path into the field.
  set_file_dialog_hook([this](std::string_view preset) -> std::optional<std::string> {
    EXPECT_EQ(preset, dir.path() + "/out/");
    return std::string("/chosen/file.zip");
  });
  send(dlg, WM_COMMAND, IDC_DCC_SELECT_FILE, CMDSRC_PUSHBUTTON);
  set_file_dialog_hook(nullptr);
  EXPECT_EQ(item(dlg, IDC_DCC_FILE), "/chosen/file.zip");

  send(dlg, WM_COMMAND, DID_CANCEL, CMDSRC_PUSHBUTTON);
  EXPECT_FALSE(is_window(dlg));
  EXPECT_TRUE(dcc_corr_entries().empty());
  EXPECT_EQ(sent(), Lines{});
}

// The file field takes a 250-character path and drops the three extra keys. The nickname field
// keeps 31 of 40.
TEST_F(DccTransferTest, FileFieldHoldsLongPaths) {
  send(hwndChatDlg, WM_COMMAND, CMD_ENTER_DCC_SEND, CMDSRC_MENU);
  const HWND dlg = dcc_dialogs(DLG_DCC).back();
  const std::string path = "/" + std::string(249, 'p');
  set_focus(window_from_id(dlg, IDC_DCC_FILE));
  set_item_text(dlg, IDC_DCC_FILE, "");
  for (char c : path + "zzz") simulate_key(dlg, 0, c);
  EXPECT_EQ(item(dlg, IDC_DCC_FILE), path);
  set_focus(window_from_id(dlg, IDC_DCC_NICK));
  for (char c : std::string(40, 'n')) simulate_key(dlg, 0, c);
  EXPECT_EQ(item(dlg, IDC_DCC_NICK).size(), 31u);
}

// Acknowledgements are running totals, not chunk sizes, and the last is the file size, 5000, not a
// multiple of 2048.
TEST_F(DccTransferTest, ReceiverAcknowledgesEveryChunkWithTheRunningTotal) {
  const std::string bytes = file_bytes(5000);
  SendingPeer peer(bytes, 2048);
  offer_from_peer("in.bin", peer.port(), 5000);
  const HWND stat = press_receive(offer_dialog());
  ASSERT_NE(stat, 0u);
  EXPECT_TRUE(wait_item(stat, DID_CANCEL, "Complete"));
  EXPECT_EQ(peer.acks(), (std::vector<std::uint32_t>{2048, 4096, 5000}));
  EXPECT_EQ(dir.read("in.bin"), bytes);
  EXPECT_EQ(item(stat, IDC_DCCSTAT_STATE), "5000");
  // A receive prints nothing in the general window.
  EXPECT_EQ(shown_general(), Lines{});
}

// Found so: a peer that stopped short was reported "Complete", and one that
// sent more than it offered had the extra bytes written.
TEST_F(DccTransferTest, TheOfferedSizeEndsAReceive) {
  // Offered size 0 means unsized: whatever arrives is kept, and the receive completes if any bytes
  // came. A longer stream is cut at the offered size.
  struct Case {
    const char* name;
    std::int64_t offered;
    std::size_t sent;  // the peer closes after these
    std::size_t kept;  // what the file holds in the end
    const char* state;
    const char* button;
    const char* line;  // in the general window; nullptr: none
  };
  const Case cases[] = {
      {"short.bin", 4096, 1000, 1000, "Send/Recv Error", "Cancel",
       "DCC RECV bob file short.bin failed, received 1000 of 4096 bytes"},
      {"nothing.bin", 4096, 0, 0, "Send/Recv Error", "Cancel",
       "DCC RECV bob file nothing.bin failed, received 0 of 4096 bytes"},
      {"long.bin", 3000, 5000, 3000, "3000", "Complete", nullptr},
      {"exact.bin", 3000, 3000, 3000, "3000", "Complete", nullptr},
      {"unsized.bin", 0, 1500, 1500, "1500", "Complete", nullptr},
      {"unsized-empty.bin", 0, 0, 0, "Send/Recv Error", "Cancel", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_windows();
    const std::string bytes = file_bytes(5000);
    // The third argument makes the peer close after c.sent bytes.
    SendingPeer peer(bytes, 1024, c.sent);
    offer_from_peer(c.name, peer.port(), c.offered);
    const HWND stat = press_receive(offer_dialog());
    ASSERT_NE(stat, 0u);
    // Wait on the peer, then the threads, then pending events, so the dialog shows its final state
    // before it is read.
    EXPECT_TRUE(process_events_until([&] { return peer.done(); }, 10000));
    EXPECT_TRUE(wait_dcc_threads(10000));
    process_events(0);
    EXPECT_EQ(item(stat, IDC_DCCSTAT_STATE), c.state);
    EXPECT_EQ(item(stat, DID_CANCEL), c.button);
    // What arrived is kept, whatever the outcome.
    EXPECT_TRUE(dir.read(c.name) == bytes.substr(0, c.kept)) << dir.read(c.name).size();
    EXPECT_EQ(shown_general(), c.line != nullptr ? Lines{c.line} : Lines{});
  }
}

TEST_F(DccTransferTest, OverwriteQuestionAndAPeerThatStopsHalfway) {
  // The old file is longer than the 6000 offered, so any tail of it left after a partial receive
  // would show.
  const std::string old_bytes(9000, 'o');
  dir.write("in.bin", old_bytes);
  std::vector<MessageBoxRequest> asked;
  int answer = MBID_NO;
  set_message_box_hook([&](const MessageBoxRequest& r) {
    asked.push_back(r);
    return answer;
  });
  const std::string bytes = file_bytes(6000);
  SendingPeer peer(bytes, 1000, 3000);
  // The offer names a full path, so it lands on the existing file.
  offer_from_peer(dir.path() + "/in.bin", peer.port(), 6000);
  const HWND dlg = offer_dialog();

  // Answering No returns no status dialog, keeps the offer dialog open and leaves the old bytes
  // untouched.
  EXPECT_EQ(press_receive(dlg), 0u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Do you wish to overwrite?");
  EXPECT_EQ(asked[0].caption, "File already exists");
  EXPECT_EQ(asked[0].style, MB_YESNO | MB_QUERY);
  EXPECT_EQ(asked[0].owner, hwndFrame.load());
  EXPECT_TRUE(is_window(dlg));
  EXPECT_EQ(item(dlg, IDC_DCC_FILE), dir.path() + "/in.bin");
  EXPECT_EQ(dir.read("in.bin"), old_bytes);

  answer = MBID_YES;
  // Yes truncates the file, then the peer stops after 3000 of 6000 bytes.
  const HWND stat = press_receive(dlg);
  ASSERT_NE(stat, 0u);
  EXPECT_FALSE(is_window(dlg));
  EXPECT_TRUE(wait_item(stat, IDC_DCCSTAT_STATE, "Send/Recv Error"));
  EXPECT_TRUE(wait_dcc_threads(10000));
  // Exactly what arrived: no tail of the old, longer file.
  EXPECT_EQ(dir.read("in.bin"), bytes.substr(0, 3000));
  EXPECT_EQ(item(stat, DID_CANCEL), "Cancel");
  EXPECT_TRUE(wait_shown(general, "DCC RECV bob file in.bin failed, received 3000 of 6000 bytes"));
}

TEST_F(DccTransferTest, UnreachablePeerLeavesTheProbedEmptyFile) {
  // Nothing listens on a free loopback port, so the connect fails.
  offer_from_peer("gone.bin", free_loopback_port(), 10);
  const HWND stat = press_receive(offer_dialog());
  ASSERT_NE(stat, 0u);
  EXPECT_TRUE(wait_item(stat, IDC_DCCSTAT_STATE, "Failed Connect"));
  // On a failed connect the file field shows the peer's address.
  EXPECT_TRUE(wait_item(stat, IDC_DCCSTAT_FILE, "127.0.0.1"));
  // The empty file is created before the connect and stays behind.
  EXPECT_TRUE(dir.exists("gone.bin"));
  EXPECT_EQ(dir.read("gone.bin"), "");
}

TEST_F(DccTransferTest, EachReceiveDialogConnectsToItsOwnOffer) {
  const std::string first = file_bytes(3000);
  const std::string second = std::string(2000, 's');
  SendingPeer first_peer(first, 1024);
  SendingPeer second_peer(second, 1024);
  offer_from_peer("first.bin", first_peer.port(), 3000);
  const HWND first_dlg = offer_dialog();
  // The second offer is stored directly under another nickname. Both dialogs are open before
  // either is pressed, so each must hold its own offer.
  store_dcc_offer({"carol", "second.bin", kLoopbackAddr, second_peer.port(), 2000});
  const HWND second_dlg = offer_dialog();
  EXPECT_EQ(item(first_dlg, IDC_DCC_NICK), "bob");
  EXPECT_EQ(item(second_dlg, IDC_DCC_NICK), "carol");

  const HWND first_stat = press_receive(first_dlg);
  ASSERT_NE(first_stat, 0u);
  EXPECT_TRUE(wait_item(first_stat, DID_CANCEL, "Complete"));
  EXPECT_EQ(dir.read("first.bin"), first);
  EXPECT_EQ(item(first_stat, IDC_DCCSTAT_NICK), "bob");
  EXPECT_EQ(item(first_stat, IDC_DCCSTAT_SIZE), "3000");

  const HWND second_stat = press_receive(second_dlg);
  EXPECT_TRUE(wait_item(second_stat, DID_CANCEL, "Complete"));
  EXPECT_EQ(dir.read("second.bin"), second);
}

// Found so: the send status dialog took nickname and path from the
// hand-over slots, which an incoming offer fills at any moment.
TEST_F(DccTransferTest, ASendGoesWhereItsDialogSaysWhateverTheSlotsHold) {
  const std::string bytes = file_bytes(3000);
  const std::string path = outgoing("mine.bin", bytes);
  dir.write("theirs.bin", file_bytes(10));
  // An offer from mallory lands in the slots while the send starts.
  store_dcc_offer({"mallory", dir.path() + "/theirs.bin", kLoopbackAddr, 1, 10});
  // The job is handed to the status dialog as its creation parameter, bypassing the send dialog.
  DccSendJob job;
  job.nick = "bob";
  job.path = path;
  const HWND stat = load_dialog(hwndFrame, DccStatProc, dialog_template(DLG_DCC_STATUS),
                                reinterpret_cast<MPARAM>(&job));
  ASSERT_NE(stat, 0u);
  const std::string offer = next_offer();
  EXPECT_EQ(offer, strfmt("\001DCC SEND mine.bin 2130706433 %u 3000\001", offer_port(offer)));
  const Lines lines = sent();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "NOTICE bob :DCC SEND 127.0.0.1 mine.bin");
  EXPECT_EQ(lines[1].substr(0, 13), "PRIVMSG bob :");
  EXPECT_EQ(dcc_corr_entries().back().name, "DCC - bob");

  ReceivingPeer peer(offer_port(offer), 4);
  EXPECT_TRUE(wait_item(stat, DID_CANCEL, "Complete"));
  peer.join();
  EXPECT_EQ(peer.received(), bytes);
  EXPECT_EQ(item(stat, IDC_DCCSTAT_NICK), "bob");
  // The send neither used nor cleared the slot, which still holds the other offer's nickname.
  EXPECT_EQ(dccTempNick.get(), "mallory");
}

TEST_F(DccTransferTest, ClosingAStatusDialogLeavesTheTransferRunning) {
  const std::string bytes = file_bytes(20000);
  const HWND stat = send_through_dialog("bob", outgoing("bg.bin", bytes));
  const std::string offer = next_offer();
  EXPECT_EQ(dcc_corr_entries().size(), 1u);
  // Closing the window drops its registry entry, yet the send still completes and reports in the
  // general window.
  send(stat, WM_CLOSE);
  EXPECT_FALSE(is_window(stat));
  EXPECT_TRUE(dcc_corr_entries().empty());
  ReceivingPeer peer(offer_port(offer), 4);
  EXPECT_TRUE(wait_shown(general, "DCC SEND bob file bg.bin is complete"));
  peer.join();
  EXPECT_EQ(peer.received(), bytes);
}

TEST_F(DccTransferTest, EscOnAnOfferDropsIt) {
  // Port 1 is never connected, because the offer is dropped before Receive. Unlike the unreachable
  // case, no empty file is made.
  offer_from_peer("never.bin", 1, 1);
  const HWND dlg = offer_dialog();
  EXPECT_EQ(dcc_corr_entries().size(), 1u);
  EXPECT_EQ(dcc_corr_entries()[0].name, "DCC - bob");
  send(dlg, WM_COMMAND, DID_CANCEL, CMDSRC_PUSHBUTTON);
  EXPECT_FALSE(is_window(dlg));
  EXPECT_TRUE(dcc_corr_entries().empty());
  EXPECT_FALSE(dir.exists("never.bin"));
}

TEST_F(DccTransferTest, NickPopupSendOpensTheDialogForTheSpeaker) {
  send_item(channel->hwnd, kChatList, LM_DELETEALL);
  // The nickname is taken from the angle brackets of the selected chat line.
  send_text(window_from_id(channel->hwnd, kChatList), LM_INSERTITEM, LIT_END, "<carol> hi");
  send_item(channel->hwnd, kChatList, LM_SELECTITEM, 0, 1);
  send(channel->hwnd, WM_COMMAND, CMD_DCC_SEND, CMDSRC_MENU);
  const auto dialogs = dcc_dialogs(DLG_DCC);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(item(dialogs[0], IDC_DCC_NICK), "carol");
  EXPECT_EQ(hwndDccDlg.load(), dialogs[0]);
  EXPECT_EQ(dcc_corr_entries()[0].name, "DCC - carol");
}

// Deleting keeps the remaining entries in order. An unknown or already deleted handle returns 0
// and changes nothing.
TEST(DccRegistryTest, AddAndDeleteKeepTheOrder) {
  reset_dcc_registry();
  struct Case {
    HWND removed;
    int result;
    std::vector<HWND> left;
  };
  const Case cases[] = {
      {2, 1, {1, 3, 4}}, {1, 1, {3, 4}}, {4, 1, {3}}, {9, 0, {3}}, {4, 0, {3}}, {3, 1, {}},
  };
  // Four entries share one name, so only the handles tell them apart.
  for (HWND h : {1u, 2u, 3u, 4u}) add_dcc_corr("DCC - bob", h);
  for (const Case& c : cases) {
    EXPECT_EQ(delete_dcc_corr(c.removed), c.result) << c.removed;
    std::vector<HWND> left;
    for (const auto& e : dcc_corr_entries()) left.push_back(e.hwnd);
    EXPECT_EQ(left, c.left) << c.removed;
  }
  add_dcc_corr("DCC - " + std::string(30, 'n'), 7);
  // Names are cut to 31 characters: the 6-character prefix plus 25.
  EXPECT_EQ(dcc_corr_entries()[0].name, "DCC - " + std::string(25, 'n'));
  // The registry is global, so it is reset at both ends to keep other tests clear of it.
  reset_dcc_registry();
}

}  // namespace
