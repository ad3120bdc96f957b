// Servers for the FTP tests, all on 127.0.0.1 and all stopped by the test that starts them:
//  - LoopbackFtpServer: a real FTP server (pyftpdlib run by Debian's own python3) on a free port,
//    user "user", password "pass", serving a folder of the test. It is killed by its process id when
//    the test ends, dies with the test process, and ends itself after a time limit in any case.
//  - FakeServer: a socket that answers every connection with fixed bytes (junk, or nothing at all).
//  - ClosedPort: a port that is bound but not listening, so connecting is refused.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace net::testing {

// The server script: argument 1 the folder served, 2 the seconds it may live, 3 bytes per second of
// its transfers (0: as fast as it can), 4 "0" to leave out the machine-readable listing. It prints
// its port when it is ready.
inline constexpr const char *kServerScript = R"(import signal, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
signal.alarm(int(sys.argv[2]))
authorizer = DummyAuthorizer()
authorizer.add_user("user", "pass", sys.argv[1], perm="elradfmwMT")
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
if int(sys.argv[3]) > 0:
    class Slow(ThrottledDTPHandler):
        read_limit = int(sys.argv[3])
        write_limit = int(sys.argv[3])
    Handler.dtp_handler = Slow
if sys.argv[4] == "0":
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

class LoopbackFtpServer {
  public:
    struct Options {
        int bytesPerSecond = 0;
        bool factsListing = true;
        int lifetimeSeconds = 120;
    };

    LoopbackFtpServer() = default;
    LoopbackFtpServer(const LoopbackFtpServer &) = delete;
    LoopbackFtpServer &operator=(const LoopbackFtpServer &) = delete;
    ~LoopbackFtpServer() { stop(); }

    // Starts serving `root`; the script is written into `scratchFolder`. False, with `why`, when
    // the server cannot be started (no python3 or no pyftpdlib).
    bool start(const std::string &root, const std::string &scratchFolder, const Options &options, std::string &why) {
        const char *python = "/usr/bin/python3";
        if (::access(python, X_OK) != 0) {
            why = "no /usr/bin/python3 for the loopback FTP server";
            return false;
        }
        const std::string script = scratchFolder + "/ftp_server.py";
        std::ofstream(script) << kServerScript;
        int out[2];
        if (::pipe(out) != 0) {
            why = "no pipe for the FTP server";
            return false;
        }
        const std::string lifetime = std::to_string(options.lifetimeSeconds);
        const std::string rate = std::to_string(options.bytesPerSecond);
        const char *facts = options.factsListing ? "1" : "0";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server never outlives the test process.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(out[1], STDOUT_FILENO);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            ::close(out[0]);
            ::execl(python, "python3", script.c_str(), root.c_str(), lifetime.c_str(), rate.c_str(), facts,
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            why = "cannot start the FTP server process";
            return false;
        }
        port_ = readPort(out[0]);
        ::close(out[0]);
        if (port_ <= 0) {
            stop();
            why = "the loopback FTP server did not start (is python3-pyftpdlib installed?)";
            return false;
        }
        return true;
    }

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Kills the server: its sockets close as a crashed server's do.
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Freezes the server: its connections stay open but nothing more is sent.
    void freeze() {
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }

  private:
    // The port the server prints when it is ready; 0 when it prints nothing within 20 seconds.
    static int readPort(int fd) {
        std::string line;
        for (int waited = 0; waited < 20000 && line.find('\n') == std::string::npos;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return 0;
            line.append(buffer, size_t(got));
        }
        return std::atoi(line.c_str());
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// A listening socket on 127.0.0.1; -1 when none can be made.
inline int listeningSocket(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Answers every connection with `reply` and then closes it, or keeps it open saying nothing more.
class FakeServer {
  public:
    FakeServer(std::string reply, bool keepOpen) : reply_(std::move(reply)), keepOpen_(keepOpen) {
        fd_ = listeningSocket(port_);
        if (fd_ >= 0 && ::listen(fd_, 4) == 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : open_)
            ::close(fd);
        if (fd_ >= 0)
            ::close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    void serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0)
                continue;
            // A client that reads nothing must not hold the server up for long.
            timeval limit{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            for (size_t sent = 0; sent < reply_.size();) {
                const ssize_t n = ::send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            if (keepOpen_)
                open_.push_back(client);
            else
                ::close(client);
        }
    }

    std::string reply_;
    bool keepOpen_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<int> open_;
    std::thread thread_;
};

// A port nothing listens on for as long as this lives.
class ClosedPort {
  public:
    ClosedPort() { fd_ = listeningSocket(port_); }
    ~ClosedPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace net::testing
