// quillmoor-test-server: the test news server as a program, for the demo and for trying the
// program by hand. Serves a few groups of small uuencoded attachments on 127.0.0.1 until
// interrupted; one group, alt.binaries.large.numbers, is numbered from 4,999,999,998.
//
//   quillmoor-test-server [--port N] [--articles N] [--user NAME --password WORD] [--spool DIR]
//                         [--list-groups N] [--slow-bodies MS]
//
// With --spool it serves DIR/<group>/<number> instead: each file an article, its header, an
// empty line and its body. With --list-groups LIST names N made-up groups besides its own, for
// trying the group selection dialogs against a large server. --slow-bodies pauses after every
// 4 KiB of a body, so that a run lasts long enough to be stopped part-way.

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/encoders.h"
#include "support/test_news_server.h"

namespace {

// Loads a spool directory; false when it holds no article.
bool loadSpool(quillmoor::test::TestNewsServer& server, const std::string& spool) {
    namespace fs = std::filesystem;
    std::error_code error;
    int articles = 0;
    for (const auto& group : fs::directory_iterator(spool, error)) {
        if (!group.is_directory()) {
            continue;
        }
        const std::string name = group.path().filename().string();
        server.addGroup(name);
        for (const auto& file : fs::directory_iterator(group.path())) {
            const std::string stem = file.path().filename().string();
            if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream in(file.path(), std::ios::binary);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            const std::size_t split = text.find("\n\n");
            if (split == std::string::npos) {
                continue;
            }
            server.addArticle(name, static_cast<std::uint32_t>(std::stoul(stem)),
                              text.substr(0, split + 1), text.substr(split + 2));
            ++articles;
        }
    }
    return articles > 0;
}

constexpr std::uint64_t kLargeFirstArticle = 4999999998;

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int articles = 20;
    std::string user;
    std::string password;
    std::string spool;
    int listGroups = 0;
    int slowBodiesMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) {
            port = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--articles") == 0) {
            articles = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--user") == 0) {
            user = argv[i + 1];
        } else if (std::strcmp(argv[i], "--password") == 0) {
            password = argv[i + 1];
        } else if (std::strcmp(argv[i], "--spool") == 0) {
            spool = argv[i + 1];
        } else if (std::strcmp(argv[i], "--list-groups") == 0) {
            listGroups = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--slow-bodies") == 0) {
            slowBodiesMs = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 1;
        }
    }

    // Blocked before any thread starts, so that only sigwait() below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quillmoor::test::TestNewsServer server;
    if (slowBodiesMs > 0) {
        server.setSlowBodies(4096, slowBodiesMs);  // so that a run can be stopped part-way
    }
    std::mt19937 random(20240601);  // fixed seed: the same content every run
    if (!spool.empty() && !loadSpool(server, spool)) {
        std::fprintf(stderr, "no articles in the spool %s\n", spool.c_str());
        return 1;
    }
    if (spool.empty()) {
        for (const char* group : {"alt.binaries.test", "alt.binaries.pictures.misc"}) {
            for (int n = 1; n <= articles; ++n) {
                std::string data(1000 + random() % 4000, '\0');
                for (char& byte : data) {
                    byte = static_cast<char>(random() & 0xff);
                }
                const std::string name = "file" + std::to_string(n) + ".bin";
                server.addSimpleArticle(group, static_cast<std::uint64_t>(1000 + n),
                                        name + " (1/1)", quillmoor::test::uuFile(name, data));
            }
        }
        // Numbered as on today's large servers, beyond what 32 bits hold.
        for (int n = 1; n <= std::min(articles, 5); ++n) {
            const std::string name = "large" + std::to_string(n) + ".bin";
            server.addSimpleArticle("alt.binaries.large.numbers", kLargeFirstArticle + n - 1,
                                    name + " (1/1)",
                                    quillmoor::test::uuFile(name, std::string(600 + n, 'L')));
        }
        server.addGroup("alt.test.empty");
    }
    if (listGroups > 0) {
        auto lines = quillmoor::test::TestNewsServer::shuffledGroupLines(
            static_cast<std::size_t>(listGroups), 20240601);
        for (const char* group : {"alt.binaries.test", "alt.binaries.pictures.misc"}) {
            lines.push_back(std::string(group) + " 0 1 y");
        }
        server.setListLines(lines);
    }
    if (!user.empty()) {
        server.requireLogin(user, password);
    }
    if (!server.start(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", server.address().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
