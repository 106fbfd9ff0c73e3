#pragma once
// A small HTTP collector for the analytics tests, on the loopback interface only: it takes
// POSTed JSON arrays of reports, keeps every report it was sent (repeats included) and
// answers each request with the status its policy gives (200 by default), or in one of the
// ways a collector fails. It can be stopped and started again on the same port, to play a
// collector that is down.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HttpCollector {
public:
    // Answer for the n-th request (0-based, counted over the collector's whole life) and the
    // reports it brought (a JSON array, or null when the body was not one).
    // kCutLine: the reports are taken, but the connection closes without an answer.
    // kNoAnswer: the connection is held open, silent, until the client goes or stop().
    // kTrickle: a 200 whose body comes a byte every 50 ms, for longer than any client waits.
    static constexpr int kCutLine = -1, kNoAnswer = -2, kTrickle = -3;
    using Policy = std::function<int(int request, const nlohmann::json& reports)>;

    HttpCollector() = default;
    ~HttpCollector() { stop(); }

    // Listens on 127.0.0.1:port (0: any free port). Returns the port.
    int start(int port = 0) {
        stop();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
            ::close(fd_);
            fd_ = -1;
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        stopping_ = false;
        thread_ = std::thread([this] { serve(); });
        return port_;
    }

    // Stops listening: connections are refused until start() again.
    void stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        thread_.join();
        ::close(fd_);
        fd_ = -1;
    }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/collect"; }
    void setPolicy(Policy p) {
        std::lock_guard lock(mutex_);
        policy_ = std::move(p);
    }

    // Every report received, in order, repeats included (only from requests answered 2xx
    // when `acceptedOnly`).
    std::vector<nlohmann::json> reports(bool acceptedOnly = true) const {
        std::lock_guard lock(mutex_);
        return acceptedOnly ? accepted_ : all_;
    }
    // The reports with repeats dropped by id, in order of first arrival.
    std::vector<nlohmann::json> unique() const {
        std::set<std::string> seen;
        std::vector<nlohmann::json> out;
        for (const auto& r : reports())
            if (seen.insert(r.value("id", "")).second) out.push_back(r);
        return out;
    }
    int requests() const { return requests_.load(); }
    std::vector<std::string> badRequests() const {
        std::lock_guard lock(mutex_);
        return bad_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string data;
        char buf[4096];
        size_t headerEnd = std::string::npos, length = 0;
        for (;;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            data.append(buf, size_t(n));
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headerEnd);
                for (auto& ch : head) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                size_t at = head.find("content-length:");
                if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
                headerEnd += 4;
            }
            if (headerEnd != std::string::npos && data.size() >= headerEnd + length) break;
        }
        const int index = requests_++;
        const std::string body = data.substr(headerEnd, length);
        auto parsed = nlohmann::json::parse(body, nullptr, false);
        if (!parsed.is_array()) parsed = nullptr;
        int status = 200;
        {
            std::lock_guard lock(mutex_);
            if (policy_) status = policy_(index, parsed);
            if (!data.starts_with("POST ")) bad_.push_back("not a POST: " + data.substr(0, 40));
            if (parsed.is_null()) bad_.push_back("not a JSON array: " + body.substr(0, 80));
            for (auto& r : parsed) {
                all_.push_back(r);
                if ((status >= 200 && status < 300) || status == kCutLine) accepted_.push_back(r);
            }
        }
        if (status == kCutLine) return;
        if (status == kNoAnswer) return holdSilent(c);
        if (status == kTrickle) return trickle(c);
        const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                  " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    void holdSilent(int c) {
        char buf[256];
        while (!stopping_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) return;  // the client went
        }
    }

    void trickle(int c) {
        const std::string head = "HTTP/1.1 200 X\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n";
        if (::send(c, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
        for (int sent = 0; !stopping_ && sent < 100000; ++sent) {
            if (::send(c, "x", 1, MSG_NOSIGNAL) < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    Policy policy_;
    std::vector<nlohmann::json> all_, accepted_;
    std::vector<std::string> bad_;
    std::atomic<int> requests_{0};
};

}  // namespace testsupport
