// The protocol side under test with real windows: a general window and
// open windows for #os2 and bob, a loopback connection standing in for the
// server socket, and a record of every message box.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "conversation/registry.h"
#include "irc/connection.h"
#include "resources/ids.h"
#include "support/irc_peer.h"
#include "support/ui_fixture.h"
#include "ui/conversation_windows.h"

class IrcTest : public ConversationTest {
 protected:
  void SetUp() override {
    ConversationTest::SetUp();
    ASSERT_TRUE(make_socket_pair(&near_end, &far_end));
    wire = std::make_unique<LineSocket>(far_end);
    server_sock = near_end;
    // Any non-zero id reads as connected; no reader runs.
    read_thread_id = 4242;
    MyCurNick.set("me");
    isontime = 0;
    set_message_box_hook([this](const MessageBoxRequest& r) {
      std::lock_guard<std::mutex> lock(boxes_mutex);
      boxes.push_back(r.text);
      return MBID_OK;
    });
    general->wrap_width = 500;
    channel = open("#os2");
    priv = open("bob");
  }

  void TearDown() override {
    read_thread_id = 0;
    server_sock = 0;
    sock_close(near_end);
    wire.reset();
    ConversationTest::TearDown();
  }

  nick_corr* open(const std::string& name) {
    create_chat_win(name);
    nick_corr* rec = find_nick_corr(name);
    rec->wrap_width = 500;
    return rec;
  }

  // Every protocol line sent since the last call, in order: a marker sent
  // behind them shows that all of them have arrived.
  std::vector<std::string> sent() {
    static int serial = 0;
    const std::string marker = "#marker " + std::to_string(++serial);
    sock_send(near_end, marker + "\r\n");
    if (!wire->wait_line(marker)) return {"(marker lost)"};
    std::vector<std::string> lines = wire->lines();
    lines.pop_back();
    wire->clear();
    return lines;
  }

  // Empties every conversation list.
  void clear_windows() {
    process_events(0);
    for (nick_corr* rec = nick_corr_head.load(); rec != nullptr; rec = rec->next.load()) {
      if (rec->hwnd != 0) send_item(rec->hwnd, kChatList, LM_DELETEALL);
      forget_shown_outputs(rec);
    }
  }

  std::vector<std::string> message_boxes() {
    std::lock_guard<std::mutex> lock(boxes_mutex);
    return boxes;
  }

  SOCKET near_end = -1;
  SOCKET far_end = -1;
  std::unique_ptr<LineSocket> wire;
  nick_corr* channel = nullptr;
  nick_corr* priv = nullptr;
  std::mutex boxes_mutex;
  std::vector<std::string> boxes;
};
