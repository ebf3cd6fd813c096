#pragma once
// What the account area's tests share: a fake server with the configuration pointing at it, waiting
// for a future, and the lines the printing analytics sink wrote.

#include <chrono>
#include <string>
#include <vector>

#include <QFuture>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include "app/shell/AppConfig.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// The finished future's result; fails the test when it does not finish in time.
template <class T>
T await(const QFuture<T>& future, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, timeout)) << "the call never finished";
    EXPECT_EQ(future.resultCount(), 1);
    return future.result();
}

inline void await(const QFuture<void>& future, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, timeout)) << "the call never finished";
}

// The maker's server: a fake one on 127.0.0.1, whose "/api" is the configured base.
struct ServerScene {
    ServerScene() {
        config = AppConfig::fromEnvironment();
        config.apiBase = server.base() + QStringLiteral("/api");
    }

    // The raw requests that reached the server, as "<request line>".
    std::vector<QByteArray> requestLines() const {
        std::vector<QByteArray> lines;
        for (const auto& request : server.requests()) lines.push_back(request.requestLine);
        return lines;
    }

    FakeHttpServer server;
    QNetworkAccessManager network;
    AppConfig config;
};

// Everything written to standard output while it lives, as lines.
class PrintedLines {
public:
    PrintedLines() { ::testing::internal::CaptureStdout(); }
    ~PrintedLines() {
        if (!taken_) (void)::testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> take() {
        taken_ = true;
        const std::string text = ::testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        std::string::size_type start = 0;
        for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    }

private:
    bool taken_ = false;
};

}  // namespace harmolade::test
