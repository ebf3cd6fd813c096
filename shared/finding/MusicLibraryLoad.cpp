#include "shared/finding/MusicLibraryLoad.h"

#include "shared/finding/OnceFlag.h"

namespace harmolade {

MusicLibraryLoad::MusicLibraryLoad(std::shared_ptr<const MusicLibrarySource> source,
                                   std::shared_ptr<const SearchClock> clock)
    : source_(std::move(source)), clock_(std::move(clock)) {}

MusicLibraryLoad::~MusicLibraryLoad() {
    if (reader_.joinable()) reader_.join();
}

bool MusicLibraryLoad::isFinished() const {
    std::lock_guard lock(mutex_);
    return contents_ != nullptr;
}

void MusicLibraryLoad::whenRead(std::function<void(Contents)> delivery) {
    std::unique_lock lock(mutex_);
    if (contents_) {
        const Contents contents = contents_;
        lock.unlock();
        delivery(contents);
        return;
    }
    waiting_.push_back(std::move(delivery));
    if (reader_.joinable()) return;
    // Its own thread, not the shared pool: searches that wait for it must not keep it from starting.
    reader_ = std::thread([this] {
        auto contents = std::make_shared<const MusicLibraryContents>(source_->read());
        std::vector<std::function<void(Contents)>> deliveries;
        {
            std::lock_guard guard(mutex_);
            contents_ = contents;
            deliveries.swap(waiting_);
        }
        for (auto& deliver : deliveries) deliver(contents);
    });
}

MusicLibraryLoad::Contents MusicLibraryLoad::loadedWithin(std::chrono::milliseconds wait, std::stop_token stop) {
    // The read and the timer race; whichever claims the flag first decides what the caller gets.
    // The timer's sleep is cut short once the read has delivered, or when the caller stops.
    struct Race {
        OnceFlag flag;
        Contents delivered;
        std::stop_source wake;
    };
    const auto race = std::make_shared<Race>();
    whenRead([race](Contents contents) {
        {
            std::lock_guard lock(race->flag.lock);
            if (!race->flag.claimed) {
                race->flag.claimed = true;
                race->delivered = std::move(contents);
            }
        }
        race->wake.request_stop();
    });
    const std::stop_callback stopped(stop, [race] { race->wake.request_stop(); });
    clock_->sleep(wait, race->wake.get_token());
    std::lock_guard lock(race->flag.lock);
    race->flag.claimed = true;
    return race->delivered;
}

}  // namespace harmolade
