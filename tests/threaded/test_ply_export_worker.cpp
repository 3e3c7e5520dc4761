// The point-cloud exporter writes on a thread of its own, one file at a time: start returns while
// the file is still being written, a second start meanwhile is refused at once (nothing queued,
// nothing written twice), and the next one after the write has ended goes ahead. The writer here
// holds its file until the test lets it go, so "still being written" is a fact, not a race. With
// the real writer, every export taken is on the disk whole and one refused leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ofPlyExport.h"

namespace {

TEST(PlyExportWorker, WritesOffTheCallersThreadOneAtATime) {
  std::promise<void> letGo;
  std::shared_future<void> gate = letGo.get_future().share();
  std::atomic<int> writes{0};
  std::vector<std::string> told;  // by the done callback, on the worker's thread; read after wait()
  ofPlyExportWorker worker(
      [&](const std::string& path, const ofCloudPoints& points, std::string* why) {
        ++writes;
        gate.wait();
        if (points.size() != 2) *why = "wrong points";
        return path != "refused.ply" && points.size() == 2;
      },
      [&](const ofPlyExportWorker::Result& r) { told.push_back(r.path + (r.ok ? " ok" : " failed: " + r.why)); });

  ofCloudPoints points;
  points.world.assign(2, ofVector3(1, 2, 3));
  points.rgb.assign(6, 9);
  // The first write stays under way until the gate opens: start must not wait for it.
  ASSERT_TRUE(worker.start("first.ply", points));
  EXPECT_TRUE(worker.busy());
  EXPECT_EQ(worker.path(), "first.ply");
  EXPECT_FALSE(worker.start("second.ply", points)) << "a second export was taken while one is being written";
  EXPECT_EQ(worker.path(), "first.ply");
  letGo.set_value();
  const ofPlyExportWorker::Result first = worker.wait();
  EXPECT_FALSE(worker.busy());
  EXPECT_EQ(first.path, "first.ply");
  EXPECT_EQ(first.points, 2u);
  EXPECT_TRUE(first.ok);

  // After the write has ended the next goes ahead; a failed one reports its reason.
  ASSERT_TRUE(worker.start("refused.ply", ofCloudPoints{}));
  const ofPlyExportWorker::Result second = worker.wait();
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.why, "wrong points");
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(told, (std::vector<std::string>{"first.ply ok", "refused.ply failed: wrong points"}));
}

// With the real writer: exports started back to back are each written whole (the bytes of
// ofPlyBytes for the cloud as it was handed over, whatever its giver does with its own points
// afterwards) or refused while the last is being written, leaving no file; nothing else is left in
// the folder.
TEST(PlyExportWorker, TheRealWriterPutsEachTakenCloudWholeOnTheDisk) {
  dvtest::TestFolder folder;
  ofCloudPoints cloud;
  for (int i = 0; i < 50001; ++i) cloud.world.push_back(ofVector3(float(i), -float(i % 640), 500.0f + float(i % 4000)));
  cloud.rgb.resize(3 * cloud.world.size());
  for (std::size_t i = 0; i < cloud.rgb.size(); ++i) cloud.rgb[i] = static_cast<uint8_t>(i * 13);
  const std::vector<uint8_t> expected = ofPlyBytes(cloud);
  std::atomic<int> told{0};
  ofPlyExportWorker worker(ofWritePly, [&](const ofPlyExportWorker::Result& r) {
    if (r.ok) ++told;
  });
  std::vector<std::string> taken, refused;
  for (int n = 0; n < 6; ++n) {
    const std::string path = (folder.dir / ("cloud-" + std::to_string(n) + ".ply")).string();
    ofCloudPoints mine = cloud;
    const bool started = worker.start(path, std::move(mine));
    (started ? taken : refused).push_back(path);
    mine.world.assign(3, ofVector3(-1, -1, -1));  // the giver's storage, not the worker's
  }
  worker.wait();
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(told, static_cast<int>(taken.size()));
  for (const std::string& path : taken) {
    SCOPED_TRACE(path);
    const std::string bytes = dvtest::readFile(path);
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  }
  for (const std::string& path : refused) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.dir)) {
    ++entries;
    EXPECT_EQ(entry.path().extension(), ".ply") << entry.path();
  }
  EXPECT_EQ(entries, taken.size());
}

TEST(PlyExportWorker, TheDestructorWaitsForTheWriteUnderWay) {
  std::atomic<bool> finished{false};
  {
    ofPlyExportWorker worker([&](const std::string&, const ofCloudPoints&, std::string*) {
      std::this_thread::yield();
      finished = true;
      return true;
    });
    ASSERT_TRUE(worker.start("x.ply", ofCloudPoints{}));
  }
  EXPECT_TRUE(finished);
}

// A writer that throws (out of memory for a huge cloud, say) fails that export with the reason; the
// program goes on and the next export is taken.
TEST(PlyExportWorker, AWriteThatThrowsFailsThatExportOnly) {
  int calls = 0;
  ofPlyExportWorker worker([&](const std::string&, const ofCloudPoints&, std::string*) -> bool {
    if (++calls == 1) throw std::runtime_error("no room for the points");
    return true;
  });
  ASSERT_TRUE(worker.start("a.ply", ofCloudPoints{}));
  const ofPlyExportWorker::Result failed = worker.wait();
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.path, "a.ply");
  EXPECT_EQ(failed.why, "the export thread failed: no room for the points");
  EXPECT_FALSE(worker.busy());
  ASSERT_TRUE(worker.start("b.ply", ofCloudPoints{}));
  EXPECT_TRUE(worker.wait().ok);
}

}  // namespace
