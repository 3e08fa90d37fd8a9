/*
 * Each request takes the next ticket from the book on the main thread, runs its readings on the
 * probe's serial queue and posts the result back to the main loop, where the ticket is checked
 * before `done` runs. The closures share ownership of the sources but hold the book only weakly.
 */
#include "host/ActivityProbe.h"

#include "core/Scheduler.h"

namespace kestrove {

ActivityProbe::ActivityProbe(Sources sources, Scheduler& main)
    : sources_(std::make_shared<const Sources>(std::move(sources))), main_(main) {}

ActivityProbe::~ActivityProbe() {
    // Members go in reverse order of declaration, so without this the book would outlive the
    // queue.
    book_.reset(); // answers still on their way find no book and are dropped
}

void ActivityProbe::poll(std::function<void(Answer)> done) {
    std::uint64_t ticket = ++book_->polls;
    std::weak_ptr<Book> book = book_;
    queue_.async([sources = sources_, &main = main_, book, ticket, done = std::move(done)] {
        Answer answer;
        answer.microphoneBusy = sources->microphoneBusy && sources->microphoneBusy();
        answer.sleepPrevented = sources->displaySleepPrevented && sources->displaySleepPrevented();
        main.post([book, ticket, answer, done] {
            auto b = book.lock();
            if (!b || ticket <= b->pollAnswered) return;
            b->pollAnswered = ticket;
            if (done) done(answer);
        });
    });
}

void ActivityProbe::readDisplaySleep(std::function<void(int)> done) {
    std::uint64_t ticket = ++book_->sleeps;
    std::weak_ptr<Book> book = book_;
    queue_.async([sources = sources_, &main = main_, book, ticket, done = std::move(done)] {
        std::optional<int> reading;
        if (sources->displaySleepMinutes) reading = sources->displaySleepMinutes();
        if (!reading) return;
        int minutes = *reading < 0 ? 0 : *reading;
        main.post([book, ticket, minutes, done] {
            auto b = book.lock();
            // If ticket 3 was delivered first, ticket 2 fails here; polls have counters of their
            // own.
            if (!b || ticket <= b->sleepAnswered) return;
            b->sleepAnswered = ticket;
            if (done) done(minutes);
        });
    });
}

} // namespace kestrove
