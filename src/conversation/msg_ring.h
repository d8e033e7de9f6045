// The message-buffer ring: 51 buffers of 552 characters; a buffer handed
// out is reused only after 50 more have been taken. Posted texts carry their
// own copies, so nothing relies on the ring for a text's lifetime.
#pragma once

inline constexpr int kMsgBuffers = 51;
inline constexpr int kMsgBufferSize = 552;
void init_msg_bfrs();
char* get_buf();
