// The host-side objects: stream, attributes, events, parameter changes and the run loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/vst3/host.h"
#include "platform/vst3/streamer.h"

using namespace plat::vst3;

// The stream holds six bytes, and seeking two back from the end lands on 4. An 8-byte read then
// returns kResultTrue with n = 2 ("ef"), and a further read returns kResultTrue with n = 0 rather
// than an error. Only bad arguments fail: a negative count, a negative absolute position or an
// unknown seek mode.
TEST(Vst3MemoryStream, ReadPastTheEndSucceedsWithFewerBytes) {
  IPtr<MemoryStream> s(new MemoryStream, true);
  char data[] = "abcdef";
  int32 n = -1;
  EXPECT_EQ(s->write(data, 6, &n), kResultTrue);
  EXPECT_EQ(n, 6);
  int64 pos = -1;
  EXPECT_EQ(s->seek(-2, IBStream::kIBSeekEnd, &pos), kResultTrue);
  EXPECT_EQ(pos, 4);
  char out[8] = {};
  EXPECT_EQ(s->read(out, 8, &n), kResultTrue);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(out, "ef");
  EXPECT_EQ(s->read(out, 8, &n), kResultTrue);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s->read(out, -1, &n), kInvalidArgument);
  EXPECT_EQ(s->seek(-1, IBStream::kIBSeekSet, nullptr), kInvalidArgument);
  EXPECT_EQ(s->seek(0, 7, nullptr), kInvalidArgument);
  // Writing after a seek past the end fills the gap with zeros.
  EXPECT_EQ(s->seek(8, IBStream::kIBSeekSet, nullptr), kResultTrue);
  EXPECT_EQ(s->write(data, 1, nullptr), kResultTrue);
  // The six written bytes, a zero gap at 6 and 7, and 'a' at position 8 give 9 bytes.
  ASSERT_EQ(s->bytes().size(), 9u);
  EXPECT_EQ(s->bytes()[7], 0);
  EXPECT_EQ(s->bytes()[8], 'a');
  int64 size = 0;
  // Cutting 9 bytes down to 3 also pulls the position, which stood at 9 after the write, back to
  // 3.
  EXPECT_EQ(s->setStreamSize(3), kResultTrue);
  s->getStreamSize(size);
  EXPECT_EQ(size, 3);
  s->tell(&pos);
  EXPECT_EQ(pos, 3);
  void* p = nullptr;
  // The stream also answers as ISizeableStream, and the next line releases the reference this
  // hands out.
  ASSERT_EQ(s->queryInterface(ISizeableStream::iid, &p), kResultOk);
  static_cast<ISizeableStream*>(p)->release();
}

TEST(Vst3HostApplication, MessagesAndAttributes) {
  IPtr<HostApplication> app(new HostApplication(u"Test Host"), true);
  String128 name{};
  ASSERT_EQ(app->getName(name), kResultTrue);
  EXPECT_EQ(std::u16string(name), u"Test Host");
  TUID cid, iid;
  std::memcpy(cid, IMessage::iid, 16);
  std::memcpy(iid, IMessage::iid, 16);
  void* obj = nullptr;
  // The class id and the interface id are both IMessage's id. The same call with IBStream's id as
  // the class id fails and leaves obj null.
  ASSERT_EQ(app->createInstance(cid, iid, &obj), kResultTrue);
  IPtr<IMessage> m(static_cast<IMessage*>(obj), true);
  // A new message has no id until setMessageID is called.
  EXPECT_EQ(m->getMessageID(), nullptr);
  m->setMessageID("state");
  EXPECT_STREQ(m->getMessageID(), "state");
  IAttributeList* a = m->getAttributes();
  a->setInt("n", 42);
  a->setString("s", u"hello");
  a->setBinary("b", "xyz", 3);
  int64 n = 0;
  double d = 0;
  EXPECT_EQ(a->getInt("n", n), kResultTrue);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(a->getFloat("n", d), kResultFalse);  // stored as an integer
  // Three two-byte units make 6 bytes, and the terminator takes one of them.
  TChar small[3];
  ASSERT_EQ(a->getString("s", small, sizeof small), kResultTrue);  // size in bytes: cut to 2 units
  EXPECT_EQ(std::u16string(small), u"he");
  const void* bytes = nullptr;
  uint32 size = 0;
  ASSERT_EQ(a->getBinary("b", bytes, size), kResultTrue);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(bytes, "xyz", 3), 0);
  // An absent key reports kResultFalse, just as a key of the wrong type does.
  EXPECT_EQ(a->getInt("missing", n), kResultFalse);
  std::memcpy(cid, IBStream::iid, 16);
  EXPECT_EQ(app->createInstance(cid, iid, &obj), kResultFalse);
  EXPECT_EQ(obj, nullptr);
}

TEST(Vst3HostEvents, EventListAndParameterChanges) {
  // Capacity 2: the third addEvent is refused, and index 2 is past the two stored events.
  IPtr<EventList> list(new EventList(2), true);
  Event e{};
  e.type = Event::kNoteOnEvent;
  EXPECT_EQ(list->addEvent(e), kResultTrue);
  EXPECT_EQ(list->addEvent(e), kResultTrue);
  EXPECT_EQ(list->addEvent(e), kResultFalse);  // full
  EXPECT_EQ(list->getEvent(2, e), kResultFalse);

  IPtr<ParameterChanges> changes(new ParameterChanges, true);
  int32 index = -1;
  // The first queue gets index 0, and asking again for id 5 returns that queue.
  // getParameterData(1) is null because only index 0 exists.
  IParamValueQueue* q = changes->addParameterData(5, index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(changes->addParameterData(5, index), q);  // same id, same queue
  EXPECT_EQ(changes->getParameterData(1), nullptr);
  // Points are kept ordered by offset, so 10 lands before 30 at index 0. A second point at 30
  // replaces its value, which leaves two points with 30 at index 1.
  q->addPoint(30, 0.3, index);
  q->addPoint(10, 0.1, index);
  EXPECT_EQ(index, 0);
  q->addPoint(30, 0.35, index);  // equal offset overwrites
  ASSERT_EQ(q->getPointCount(), 2);
  int32 offset;
  ParamValue v;
  q->getPoint(1, offset, v);
  EXPECT_EQ(offset, 30);
  EXPECT_EQ(v, 0.35);
  EXPECT_EQ(q->getPoint(2, offset, v), kResultFalse);
}

namespace {

// Counts its calls and, when asked, unregisters itself from inside onTimer, so the loop's timer
// list changes in the middle of a pump.
struct Timer : FObject, Linux::ITimerHandler {
  RunLoop* loop = nullptr;
  int fired = 0;
  bool unregisterOnFire = false;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  VST_REFCOUNT_METHODS
  void PLUGIN_API onTimer() override {
    ++fired;
    if (unregisterOnFire) loop->unregisterTimer(this);
  }
};

struct Reader : FObject, Linux::IEventHandler {
  int calls = 0;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  VST_REFCOUNT_METHODS
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
    char c;
    // Reading the byte empties the pipe, so the descriptor does not stay readable.
    if (read(fd, &c, 1) == 1) ++calls;
  }
};

}  // namespace

TEST(Vst3RunLoop, TimersFollowTheClockAndMayUnregisterThemselves) {
  uint64_t now = 1000;
  // The clock is the lambda over now, so the test moves time by assigning now instead of sleeping.
  IPtr<RunLoop> loop(new RunLoop([&] { return now; }), true);
  IPtr<Timer> every10(new Timer, true), once(new Timer, true);
  once->loop = loop.get();
  once->unregisterOnFire = true;
  EXPECT_EQ(loop->registerTimer(every10.get(), 0), kInvalidArgument);
  loop->registerTimer(every10.get(), 10);
  loop->registerTimer(once.get(), 5);
  // At 1000 no interval has passed yet, so nothing fires; an interval of 0 was refused above.
  loop->pump();
  EXPECT_EQ(every10->fired, 0);
  now = 1010;
  // At 1010 both intervals (10 and 5) have passed, so both timers fire once and once removes
  // itself. The second pump at the same time fires nothing.
  loop->pump();
  loop->pump();  // not due again yet
  EXPECT_EQ(every10->fired, 1);
  EXPECT_EQ(once->fired, 1);
  now = 1030;
  loop->pump();
  // From 1010 to 1030 two intervals of 10 pass, but every10 fires only once, so missed intervals
  // do not pile up.
  EXPECT_EQ(every10->fired, 2);
  EXPECT_EQ(once->fired, 1);
  EXPECT_EQ(loop->timerCount(), 1u);
  // After once unregistered itself, only one reference to it remains, and unregistering it again
  // is refused.
  EXPECT_EQ(once->getRefCount(), 1u);
  EXPECT_EQ(loop->unregisterTimer(once.get()), kInvalidArgument);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  IPtr<Reader> reader(new Reader, true);
  loop->registerEventHandler(reader.get(), fds[0]);
  loop->pump();
  EXPECT_EQ(reader->calls, 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  loop->pump();
  EXPECT_EQ(reader->calls, 1);
  EXPECT_EQ(loop->unregisterEventHandler(reader.get()), kResultTrue);
  close(fds[0]);
  close(fds[1]);
}

TEST(Vst3Streamer, TypedValuesInBothByteOrdersAndShortReads) {
  IPtr<MemoryStream> s(new MemoryStream, true);
  IBStreamer little(s.get());
  IBStreamer big(s.get(), kBigEndian);
  EXPECT_TRUE(little.writeInt32(0x01020304));
  EXPECT_TRUE(big.writeInt32(0x01020304));
  EXPECT_TRUE(little.writeDouble(2.5));
  EXPECT_TRUE(big.writeFloat(-1.5f));
  EXPECT_TRUE(little.writeBool(true));
  const std::vector<uint8_t> head(s->bytes().begin(), s->bytes().begin() + 8);
  // The little-endian streamer writes the low byte first and the big-endian one the high byte
  // first.
  EXPECT_EQ(head, (std::vector<uint8_t>{4, 3, 2, 1, 1, 2, 3, 4}));
  // Both streamers share one stream and its position, so reading back in the same order with the
  // same byte orders returns each value.
  s->rewind();
  int32 a = 0, b = 0;
  double d = 0;
  float f = 0;
  bool flag = false;
  EXPECT_TRUE(little.readInt32(a));
  EXPECT_TRUE(big.readInt32(b));
  EXPECT_TRUE(little.readDouble(d));
  EXPECT_TRUE(big.readFloat(f));
  EXPECT_TRUE(little.readBool(flag));
  EXPECT_EQ(a, 0x01020304);
  EXPECT_EQ(b, 0x01020304);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(f, -1.5f);
  EXPECT_TRUE(flag);
  // At the end: a read fails and leaves its value alone; two bytes are not an int32.
  int32 n = 77;
  EXPECT_FALSE(little.readInt32(n));
  EXPECT_EQ(n, 77);
  little.seek(-2, IBStream::kIBSeekEnd);
  EXPECT_FALSE(little.readInt32(n));
  EXPECT_EQ(n, 77);
  // The failed read still moved the position past the two bytes, to the end of the stream.
  EXPECT_EQ(little.tell(), static_cast<int64>(s->bytes().size()));
  // With no stream, these reads and writes return false.
  IBStreamer none(nullptr);
  EXPECT_FALSE(none.readInt8u(*reinterpret_cast<uint8*>(&n)));
  EXPECT_FALSE(none.writeInt64(1));
}
