// Freed memory kept for reuse while a canvas is shown, and given back once none is: large blocks come from the
// heap or from mappings of their own, and freed space at the heap's top stays or goes back.
#include "ECFreedMemory.h"

#include <QtTest>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {
constexpr size_t KB = 1024;
void* volatile sink;  // keeps the compiler from leaving out blocks that are never read

// Nothing else is allocated among the blocks, so that freeing them from the last joins each to the heap's top.
std::vector<void*> allocated(size_t count, size_t bytes) {
  std::vector<void*> blocks;
  blocks.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    void* p = std::malloc(bytes);
    std::memset(p, 1, bytes);
    sink = p;
    blocks.push_back(p);
  }
  return blocks;
}
}  // namespace

class TestFreedMemory : public QObject {
  Q_OBJECT
 private slots:
  void largeBlocksAndTheHeapsTop_data() {
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kilobytes");
    QTest::addColumn<bool>("mapped");    // the blocks are mappings of their own
    QTest::addColumn<bool>("topStays");  // freed, they stay with the heap's top
    QTest::newRow("kept: one block of 4 MB") << true << 1 << 4096 << false << true;
    QTest::newRow("given back: one block of 4 MB") << false << 1 << 4096 << true << false;
    QTest::newRow("kept: 64 blocks of 96 KB") << true << 64 << 96 << false << true;
    QTest::newRow("given back: 64 blocks of 96 KB") << false << 64 << 96 << false << false;
  }
  void largeBlocksAndTheHeapsTop() {
    QFETCH(bool, kept);
    QFETCH(int, count);
    QFETCH(int, kilobytes);
    QFETCH(bool, mapped);
    QFETCH(bool, topStays);
    if (kept)
      ECFreedMemory::keepForReuse();
    else
      ECFreedMemory::giveBack();
    const size_t bytes = size_t(count) * size_t(kilobytes) * KB;
    const size_t mappedBefore = mallinfo2().hblkhd;
    std::vector<void*> blocks = allocated(size_t(count), size_t(kilobytes) * KB);
    const size_t mappedNow = mallinfo2().hblkhd;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    const size_t top = mallinfo2().keepcost;
    QCOMPARE(mappedNow - mappedBefore >= bytes, mapped);
    QCOMPARE(top >= bytes, topStays);
    ECFreedMemory::giveBack();
  }

  void heapsUnderAnAddressSpaceLimit_data() {
    QTest::addColumn<int>("wanted");
    QTest::addColumn<quint64>("limitMegabytes");  // 0: none
    QTest::addColumn<int>("heaps");
    QTest::newRow("no limit") << 23 << quint64(0) << 23;
    QTest::newRow("a limit with room for all") << 23 << quint64(16384) << 23;
    QTest::newRow("an eighth of 4 GB") << 23 << quint64(4096) << 8;
    QTest::newRow("below one heap's eighth") << 23 << quint64(256) << 1;
    QTest::newRow("none wanted") << 0 << quint64(0) << 1;
  }
  void heapsUnderAnAddressSpaceLimit() {
    QFETCH(int, wanted);
    QFETCH(quint64, limitMegabytes);
    QFETCH(int, heaps);
    QCOMPARE(ECFreedMemory::heapsWithin(wanted, limitMegabytes << 20), heaps);
  }
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
