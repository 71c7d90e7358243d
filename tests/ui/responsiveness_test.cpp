#include <QElapsedTimer>
#include <QTimer>

#include "window_fixture.h"

namespace quillmoor::test {
namespace {

// A run's threads never make the window wait: a timer on the window's thread keeps its beat
// while several hundred articles are harvested and their files added to the tree.
TEST_F(MainWindowTest, TheWindowStaysResponsiveDuringARun) {
    constexpr int kArticles = 400;
    postFiles(kArticles, 3000);
    open();

    QElapsedTimer sinceLastTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer beat;
    beat.setInterval(50);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceLastTick.restart());
        ++ticks;
    });
    sinceLastTick.start();
    beat.start();
    window->StartOrStop();
    ASSERT_TRUE(waitUntilIdle(120000));
    beat.stop();

    EXPECT_EQ(window->statusLabel(engine::StatusField::ServerExtractedCount)->text(),
              QString::number(kArticles));
    EXPECT_GT(ticks, 2);
    EXPECT_LE(longestGap, 200) << "over " << ticks << " ticks";
}

}  // namespace
}  // namespace quillmoor::test
