#pragma once
// The song screen's sign-in and shared-edits exchange as a test drives them: sign-in and the token are
// fields, each fetch waits until the test answers it, and every upload is kept.

#include <memory>
#include <optional>
#include <vector>

#include <QPromise>

#include "app/song/chordswords/SongEditSharing.h"

namespace harmolade::test {

class FakeEditSharing final : public SongEditSharing {
public:
    struct Upload {
        EditSharing::Copy copy;
        std::vector<SharedEdit> edits;
        QString token;
    };

    bool signedIn = false;
    std::optional<QString> token;

    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> sessionToken() const override { return token; }
    QFuture<std::vector<SharedEdit>> communityEdits(const Song&, const SongAnalysis*, std::optional<double>) override {
        auto promise = std::make_shared<QPromise<std::vector<SharedEdit>>>();
        promise->start();
        fetches.push_back(promise);
        return promise->future();
    }
    void upload(const EditSharing::Copy& copy, std::vector<SharedEdit> edits, const QString& t) override {
        uploads.push_back({copy, std::move(edits), t});
    }

    // Signs in (with a token) or out, as the account store announces it.
    void signIn(bool in) {
        signedIn = in;
        token = in ? std::optional<QString>(QStringLiteral("token-1")) : std::nullopt;
        emit signedInChanged();
    }
    // Answers the fetch with that index.
    void answer(std::size_t fetch, std::vector<SharedEdit> edits) {
        fetches.at(fetch)->addResult(std::move(edits));
        fetches.at(fetch)->finish();
    }

    std::vector<std::shared_ptr<QPromise<std::vector<SharedEdit>>>> fetches;
    std::vector<Upload> uploads;
};

}  // namespace harmolade::test
