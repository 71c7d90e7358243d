// quillmoor-test-tls-front: TLS in front of a plain news server, for the command-line tests
// and for trying nntps:// by hand.
//
//   quillmoor-test-tls-front --make-certificates DIR
//       writes ca.crt (the CA to trust) and loopback, other-host and untrusted .crt/.key pairs
//   quillmoor-test-tls-front BACKEND_PORT CERTIFICATE KEY
//       listens on 127.0.0.1, prints its nntps:// address, relays until interrupted

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "support/test_certificates.h"
#include "support/tls_front.h"

int main(int argc, char* argv[]) {
    using namespace quillmoor::test;
    if (argc == 3 && std::strcmp(argv[1], "--make-certificates") == 0) {
        try {
            TestCertificates made(argv[2]);
            std::printf("%s\n", made.authority.c_str());
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s --make-certificates DIR\n"
                     "       %s BACKEND_PORT CERTIFICATE KEY\n",
                     argv[0], argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TlsFront front({argv[2], argv[3]});
    if (!front.start(std::atoi(argv[1]))) {
        std::fprintf(stderr, "cannot start: certificate, key or port\n");
        return 1;
    }
    std::printf("%s\n", front.address().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
