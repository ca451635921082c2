// Frames on a channel: one that comes in pieces reads whole, with the
// descriptor sent beside it, and a peer that breaks the rules is taken for gone.
#include "workers/frames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The fixture holds both ends of a socket pair, so one thread plays sender and receiver. Tests put
// bytes in at the writer, whole or cut, and call Read, which makes one attempt and reports
// kPartial, kComplete or kClosed. After kComplete a FrameReader takes the fields out of the frame,
// and the receiver must be reset before it takes the next one.
class FrameReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    reader.Reset(ends[0]);
    writer.Reset(ends[1]);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(writer.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Without MSG_DONTWAIT a read with nothing waiting would hang the test, as the same thread does
  // the writing.
  FrameReceiver::Progress Read() { return receiver.Read(reader.get(), MSG_DONTWAIT); }

  UniqueFd reader, writer;
  FrameReceiver receiver;
};

std::string FrameOf(const std::string& text) {
  FrameWriter frame;
  frame.Text(text);
  return frame.Frame();
}

TEST_F(FrameReceiverTest, AFrameInPiecesReadsWholeWithItsDescriptor) {
  const std::string frame = FrameOf(std::string(100000, 'f'));
  UniqueFd file(open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The descriptor travels with the first two bytes, so the receiver must keep it until the rest
  // has come.
  ASSERT_TRUE(SendFrame(writer.get(), frame.substr(0, 2), file.get()));
  EXPECT_EQ(Read(), FrameReceiver::Progress::kPartial) << "half of the length";
  // Each pass reads before it writes, so the first read finds nothing new and the last piece is
  // left for the read after the loop. Small pieces also keep a write from blocking on a full
  // socket.
  for (size_t at = 2; at < frame.size(); at += 30000) {
    EXPECT_EQ(Read(), FrameReceiver::Progress::kPartial) << at;
    Write(frame.substr(at, 30000));
  }
  ASSERT_EQ(Read(), FrameReceiver::Progress::kComplete);
  FrameReader fields(receiver.frame());
  std::string text;
  ASSERT_TRUE(fields.Text(&text));
  EXPECT_EQ(text, std::string(100000, 'f'));
  ASSERT_TRUE(receiver.fd()->valid());
  struct stat sent, received;
  ASSERT_EQ(fstat(file.get(), &sent), 0);
  ASSERT_EQ(fstat(receiver.fd()->get(), &received), 0);
  // The received descriptor may have another number, so the device behind each is compared
  // instead.
  EXPECT_EQ(sent.st_rdev, received.st_rdev);

  // The next frame starts afresh, without the descriptor of the last.
  receiver.Reset();
  Write(FrameOf("next"));
  ASSERT_EQ(Read(), FrameReceiver::Progress::kComplete);
  FrameReader next(receiver.frame());
  ASSERT_TRUE(next.Text(&text));
  EXPECT_EQ(text, "next");
  EXPECT_FALSE(receiver.fd()->valid());
}

TEST_F(FrameReceiverTest, APeerThatBreaksTheRulesIsGone) {
  // This claims a frame of 1073741824 bytes. Only the length is sent, so it must be refused before
  // any content comes.
  uint32_t huge = 1u << 30;
  const struct {
    const char* what;
    std::string bytes;
    bool close;
  } cases[] = {
      {"a frame too long", std::string(reinterpret_cast<const char*>(&huge), sizeof huge), false},
      {"two frames at once", FrameOf("one") + FrameOf("two"), false},
      {"an end within the frame", FrameOf("cut short").substr(0, 9), true},
  };
  for (const auto& c : cases) {
    // Each case needs a new socket pair, since the one before may hold unread bytes or have its
    // writer closed.
    SetUp();
    receiver.Reset();
    Write(c.bytes);
    if (c.close) writer.Reset();
    FrameReceiver::Progress progress = Read();
    // The bytes already sent may be read first and the end of the stream seen only by the next
    // read.
    if (progress == FrameReceiver::Progress::kPartial) progress = Read();
    EXPECT_EQ(progress, FrameReceiver::Progress::kClosed) << c.what;
  }
}

}  // namespace
