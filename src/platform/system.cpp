// Threads, the clock, the error stream and the beep.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/utf8.h"

#ifdef QUORVI_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

std::atomic<int> g_next_thread_id{1};

// INT64_MIN means "not pinned": no test would pin the clock to that instant.
constexpr std::int64_t kClockFree = INT64_MIN;
std::atomic<std::int64_t> g_test_clock{kClockFree};

}  // namespace

int start_thread(std::function<void()> body) {
  const int id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
  try {
    std::thread worker([body = std::move(body)]() noexcept {
      // A worker's failure must not take the whole program down through
      // std::terminate; it ends that worker only.
      try {
        if (body) body();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvi: worker thread ended by an exception: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "quorvi: worker thread ended by an exception\n");
      }
    });
    worker.detach();
  } catch (const std::exception&) {
    return 0;  // no thread could be started (out of resources)
  }
  return id;
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int64_t clock_seconds() {
  const std::int64_t pinned = g_test_clock.load(std::memory_order_acquire);
  if (pinned != kClockFree) return pinned;
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void set_test_clock(std::optional<std::int64_t> seconds) {
  g_test_clock.store(seconds ? *seconds : kClockFree, std::memory_order_release);
}

void psock_errno(const char* prefix) {
  const int err = errno;
  // std::error_code's message is the thread-safe form of strerror.
  const std::string text = std::generic_category().message(err);
  if (prefix != nullptr && *prefix != '\0') {
    std::fprintf(stderr, "%s: %s\n", prefix, text.c_str());
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

#ifdef QUORVI_HAVE_ALSA
namespace {

// At most one tone at a time: a beep asked for while one is still sounding is
// dropped, so a burst of messages cannot queue up minutes of sound.
std::atomic<bool> g_beeping{false};

void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void play_tone(std::string device, int freq_hz, int ms) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(silent_alsa_error); });

  constexpr unsigned kRate = 44100;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         100000) < 0) {
    snd_pcm_close(pcm);
    return;
  }
  // Generated a chunk at a time, so a long tone needs no large buffer.
  constexpr std::size_t kChunk = 1024;
  std::vector<std::int16_t> samples(kChunk);
  const double step = 2.0 * std::numbers::pi * freq_hz / kRate;
  std::uint64_t left = static_cast<std::uint64_t>(kRate) * static_cast<std::uint64_t>(ms) / 1000;
  std::uint64_t n = 0;
  while (left > 0) {
    const std::size_t count = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
    for (std::size_t i = 0; i < count; ++i, ++n) {
      samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(step * static_cast<double>(n)));
    }
    std::size_t done = 0;
    while (done < count) {
      const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm, samples.data() + done, count - done);
      if (wrote < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(wrote), 1) < 0) {
          snd_pcm_close(pcm);
          return;
        }
        continue;
      }
      done += static_cast<std::size_t>(wrote);
    }
    left -= count;
  }
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
}

}  // namespace

void beep(int freq_hz, int ms) {
  if (freq_hz <= 0 || ms <= 0) return;
  bool idle = false;
  if (!g_beeping.compare_exchange_strong(idle, true)) return;
  // Tests point the tone at ALSA's "null" device; the program uses "default".
  const char* chosen = std::getenv("QUORVI_BEEP_DEVICE");
  std::string device = chosen != nullptr && *chosen != '\0' ? chosen : "default";
  // The whole tone, even opening the device, runs on a worker: the caller
  // never waits for the sound system.
  const int id = start_thread([device = std::move(device), freq_hz, ms] {
    struct Done {
      ~Done() { g_beeping.store(false); }
    } done;
    play_tone(device, freq_hz, ms);
  });
  if (id == 0) g_beeping.store(false);
}
#else
void beep(int, int) {}
#endif

std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* code_point) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t cp;
  if (c < 0x80) {
    if (code_point != nullptr) *code_point = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (code_point != nullptr) *code_point = cp;
  return len;
}
