// The download controller: servers, login, retries, the watchdog, Stop and unattended passes.
#include <gtest/gtest.h>

#include <thread>

#include "engine/harvest_fixture.h"

namespace quillmoor::test {
namespace {

using engine::StatusField;

TEST_F(Harvest, EmptyListEndsAtOnce) {
    run();
    EXPECT_EQ(host.finished(), 1);
    EXPECT_EQ(host.field(StatusField::ServerCaption), "Download Completed");
    EXPECT_EQ(state.Running, 0);
}

TEST_F(Harvest, ServerThatNeverAnswersGetsFifteenAttempts) {
    // A port nobody listens on: every connect is refused.
    TestNewsServer closed;
    ASSERT_TRUE(closed.start());
    const std::string address = closed.address();
    // Stopping the server frees its port, so the address now refuses every connect.
    closed.stop();
    addGroup(addServer(address), kGroup);
    standardGroup();
    // The file sits on the fixture's own server, added after the dead one, so its arrival shows
    // the run continued.
    postFile(1, "after.bin", "after.bin", randomBytes(100, 1));
    run();
    // 14 retry lines plus the one final failure line make the fifteen attempts.
    EXPECT_EQ(loggedTimes(address + " (no response, retrying)"), 14);
    EXPECT_EQ(loggedTimes(address + " (connection failed)"), 1);
    // The run goes on with the next server.
    EXPECT_TRUE(outExists("after.bin"));
    EXPECT_EQ(host.finished(), 1);
}

TEST_F(Harvest, RefusedLoginWarnsAndMovesOn) {
    server.requireLogin("harvester", "right");
    // The third comma field is the password, and the server expects "right".
    core::ServerEntry& entry = addServer(server.address() + ",harvester,wrong");
    addGroup(entry, kGroup);
    postFile(1, "f.bin", "f.bin", randomBytes(100, 1));
    run();
    EXPECT_EQ(host.warnings(), std::vector<std::string>{"Login Failed!"});
    EXPECT_TRUE(logged("Sending username & password - Failed"));
    const auto captions = host.history(StatusField::ServerCaption);
    EXPECT_NE(std::find(captions.begin(), captions.end(), server.address() + " (login failed)"),
              captions.end());
    // A refused login leaves the group undownloaded, so nothing is written.
    EXPECT_FALSE(outExists("f.bin"));

    // The right password gets in; a user name without a password sends no login.
    core::SetServerLine(entry, server.address() + ",harvester,right");
    run();
    EXPECT_TRUE(logged("Sending username & password - Ok"));
    EXPECT_TRUE(outExists("f.bin"));
    core::SetServerLine(entry, server.address() + ",harvester,");
    // Clearing the transcript leaves only this run's commands to count.
    server.clearTranscript();
    run();
    EXPECT_TRUE(logged("No username & password needed"));
    // Transcript matching is case-sensitive, so both spellings are summed.
    EXPECT_EQ(transcriptCount("authinfo") + transcriptCount("AUTHINFO"), 0);
}

TEST_F(Harvest, SkippedGroupsAreNotTouched) {
    core::ServerEntry& entry = addServer(server.address());
    core::GroupEntry& skipped = addGroup(entry, kGroup);
    // With skip set, the controller sends no GROUP for it.
    skipped.skip = 1;
    postFile(1, "f.bin", "f.bin", randomBytes(100, 1));
    run();
    EXPECT_EQ(transcriptCount("group") + transcriptCount("GROUP"), 0);
    // No saves and an untouched position show that the skipped group's state is left as it was.
    EXPECT_EQ(host.saves(), 0);
    EXPECT_EQ(skipped.nextArticle, 0);
}

TEST_F(Harvest, LostConnectionReprocessesTheArticle) {
    core::GroupEntry& group = standardGroup();
    for (std::uint32_t n = 1; n <= 3; ++n) {
        postFile(n, "f" + std::to_string(n), "f" + std::to_string(n) + ".bin",
                 randomBytes(3000, n));
    }
    // The connection drops 500 bytes into the reply to "body 2", partway through the second file.
    server.dropAt("body 2", 500);
    run();
    EXPECT_TRUE(logged("Connection lost - reconnecting"));
    EXPECT_TRUE(logged("Re-Connected"));
    EXPECT_TRUE(logged("Re-processing group " + std::string(kGroup)));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(outFile("f" + std::to_string(n) + ".bin"), randomBytes(3000, n));
    }
    // The position ends at 3, the last article posted, after the reconnect.
    EXPECT_EQ(group.nextArticle, 3);
}

TEST_F(Harvest, HungWorkerIsReportedThenKilled) {
    core::ServerEntry& entry = addServer(server.address());
    addGroup(entry, kGroup);
    server.addGroup("alt.binaries.next");
    addGroup(entry, "alt.binaries.next");
    postFile(1, "stuck.bin", "stuck.bin", randomBytes(20000, 1));
    server.addSimpleArticle("alt.binaries.next", 1, "next.bin",
                            uuFile("next.bin", randomBytes(500, 2)));
    // The body of the first article stops after a few bytes and never goes on.
    server.setSlowBodies(64, 60 * 60 * 1000);
    // Waits up to 60 s of real time for the kill message, then lets bodies flow at full speed so
    // the second group can download.
    std::thread lift([&] {
        waitFor([&] { return logged("No response, killing"); }, std::chrono::seconds(60));
        server.setSlowBodies(0, 0);
    });
    run();
    // Joined only after run returns, because run blocks until the whole harvest ends.
    lift.join();
    const std::string address = server.address();
    EXPECT_TRUE(logged(address + " not responding"));
    EXPECT_TRUE(logged("No response from " + address + ", re-connecting \n"));
    EXPECT_TRUE(logged("The group download thread is dead."));
    const auto captions = host.history(StatusField::ServerCaption);
    EXPECT_NE(std::find(captions.begin(), captions.end(), address + " (not responding)"),
              captions.end());
    // The run went on with the next group.
    EXPECT_TRUE(fileExists(dir.file("out/alt.binaries.next/next.bin")));
    EXPECT_EQ(host.finished(), 1);
}

TEST_F(Harvest, SlowBodyThatKeepsArrivingIsNeverKilled) {
    standardGroup();
    // At 45 bytes per uuencoded line, 54000 bytes give 1200 lines.
    const std::string data = randomBytes(45 * 1200, 9);  // 1200 lines of 61 characters
    postFile(1, "slow.bin", "slow.bin", data);
    // About 100 lines per piece, a piece every 40 s of run time: 12 pieces take 8 minutes.
    server.setSlowBodies(6200, 400);
    run();
    // While pieces keep arriving the watchdog must not fire, and the file must come out whole.
    EXPECT_FALSE(logged("killing"));
    EXPECT_EQ(outFile("slow.bin"), data);
}

TEST_F(Harvest, StopInTheMiddleOfABodyKeepsThePosition) {
    core::GroupEntry& group = standardGroup();
    postFile(1, "first.bin", "first.bin", randomBytes(300, 1));
    postFile(2, "slow.bin", "slow.bin", randomBytes(45 * 600, 2));
    server.setSlowBodies(3100, 20);
    // Unlike run(), this starts the controller on its own thread so the test can press Stop while
    // a body is arriving.
    engine::PosixThread controller;
    state.Running = 1;
    tree.clear();
    core::populateTree(tree, settings);
    ASSERT_TRUE(engine::StartDownload(controller, job()));
    // Waits until the second article is at least 100 lines in, so Stop lands inside its body.
    ASSERT_TRUE(waitFor(
        [&] { return state.CurrentArticleNumber == 2 && state.CurrentArticleLines >= 100; }));
    // The Stop button.
    state.StopRequested = 0;
    // Running and StopRequested change together under RunLock.
    state.RunLock.acquire();
    state.Running = 0;
    state.StopRequested = 1;
    state.RunLock.release();
    controller.join();
    EXPECT_EQ(host.finished(), 1);
    EXPECT_TRUE(outExists("first.bin"));
    EXPECT_FALSE(outExists("slow.bin"));
    // The position stays at 1, the last article finished, so the interrupted article is not
    // counted as done.
    EXPECT_EQ(group.nextArticle, 1);
}

TEST_F(Harvest, UnattendedPassesCountServersFinished) {
    struct Case {
        int servers, numLoops, passes;
    };
    // Passes stop once the servers finished reach NumLoops. One server with NumLoops 3 gives 3
    // passes. Two servers finish 2 per pass, so after 2 passes 4 have finished, at least 3.
    // NumLoops 0 or 1 gives a single pass.
    for (const Case c : {Case{1, 3, 3}, Case{2, 3, 2}, Case{1, 0, 1}, Case{1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.servers) + " servers, NumLoops " +
                     std::to_string(c.numLoops));
        // Each case starts from no servers and an empty transcript, so counts don't carry over.
        core::ClearServers(settings);
        server.clearTranscript();
        // "localhost:port" reaches the same server under a second address.
        const std::string addresses[] = {server.address(),
                                         "localhost:" + std::to_string(server.port())};
        for (int s = 0; s < c.servers; ++s) {
            addGroup(addServer(addresses[s]), kGroup);
        }
        settings.UnAttendedMode = 1;
        settings.NumLoops = c.numLoops;
        // The wait between passes runs on the scaled clock, so it costs little real time.
        settings.InterLoopWait = 30;
        run();
        // Each pass sends one GROUP per server. The trailing space keeps any other command that
        // starts with "group" out of the count.
        EXPECT_EQ(transcriptCount("group ") + transcriptCount("GROUP "), c.passes * c.servers);
        EXPECT_EQ(host.finished() > 0, true);
    }
}

}  // namespace
}  // namespace quillmoor::test
