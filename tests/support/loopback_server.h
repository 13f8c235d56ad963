#pragma once

// A real HTTP server on 127.0.0.1 for the tests of the update check, started on a free port.
// Routes may change while it serves; every request is counted and its target remembered.
// Also a listener that accepts connections and never answers, for the time-out paths.

#include <httplib.h>

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::string location; // for a redirect
        int delayMs = 0;      // before answering
    };

    LoopbackServer() {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString url(const QString& path) const { return base() + path; }

    void serve(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    void serve(const std::string& path, const std::string& body, int status = 200) {
        Reply reply;
        reply.body = body;
        reply.status = status;
        serve(path, reply);
    }
    // Cookie checks: the handler sees the request and may set headers on the response.
    void handleWith(const std::string& path,
                    std::function<void(const httplib::Request&, httplib::Response&)> handler) {
        std::lock_guard lock(mutex_);
        handlers_[path] = std::move(handler);
    }

    int requestCount(const std::string& path) const {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (const auto& target : targets_)
            count += target.substr(0, target.find('?')) == path ? 1 : 0;
        return count;
    }
    int totalRequests() const {
        std::lock_guard lock(mutex_);
        return int(targets_.size());
    }
    // The path and query of every request, in order, as they arrived on the wire.
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    void handle(const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        std::function<void(const httplib::Request&, httplib::Response&)> handler;
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(request.target);
            if (const auto found = handlers_.find(request.path); found != handlers_.end())
                handler = found->second;
            const auto route = routes_.find(request.path);
            if (!handler && route == routes_.end()) {
                response.status = 404;
                response.set_content("no such page", "text/plain");
                return;
            }
            if (!handler)
                reply = route->second;
        }
        if (handler) {
            handler(request, response);
            return;
        }
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        response.status = reply.status;
        if (!reply.location.empty())
            response.set_header("Location", reply.location);
        response.set_content(reply.body, reply.contentType);
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::map<std::string, std::function<void(const httplib::Request&, httplib::Response&)>>
        handlers_;
    std::vector<std::string> targets_;
};

// Listens on 127.0.0.1 and never accepts: the kernel completes the connection, and no byte of
// an answer ever comes.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace testsupport
