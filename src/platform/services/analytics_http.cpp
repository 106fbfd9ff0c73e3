// HTTP collector sink on libcurl. The main thread owns the outbox (SQLite is touched only
// there): write() adds to it and to the send queue, poll() removes what the sender reports
// settled (delivered, or refused and dropped). The sender thread only talks HTTP: it copies
// a batch from the front of the queue, posts it, and settles the answer by answerTo(). Its
// warnings are handed back too, so every log line is written on the main thread. Transfers
// run on a multi handle that close() can wake, so the exit never waits on a collector that
// is slow to answer. The browser build has neither libcurl nor threads: there the sink is
// refused with a one-line reason.
//
// Index:
//   answerTo, maskedUrl   how a collector's answer is settled; URLs as they are printed
//   HttpSink              the outbox queue, the sender thread, batching and back-off
//   makeHttpSink          URL check and construction
#include "platform/services/analytics_http.h"

#include <algorithm>

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/store.h"
#endif
#include "platform/store/outbox.h"

namespace convoy::analytics {

Answer answerTo(long status) {
    if (status >= 200 && status < 300) return Answer::Delivered;
    if (status >= 400 && status < 500 && status != 408 && status != 429) return Answer::Refused;
    return Answer::Retry;
}

std::string maskedUrl(std::string_view url) {
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", from), url.size());
    const size_t at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < from) return std::string(url);
    return std::string(url.substr(0, from)) + "***" + std::string(url.substr(at));
}

#ifndef __EMSCRIPTEN__
namespace {

using Clock = std::chrono::steady_clock;

std::once_flag g_curlInit;

// 64 random bits and the clock: ids of different runs never meet.
std::string makeRunId() {
    std::random_device rd;
    const uint64_t r = (uint64_t(rd()) << 32) ^ rd() ^ uint64_t(Clock::now().time_since_epoch().count());
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(r));
    return buf;
}

size_t discardBody(char*, size_t size, size_t n, void*) { return size * n; }

class HttpSink final : public Sink {
public:
    HttpSink(std::unique_ptr<Outbox> outbox, HttpSinkSettings settings, CURLM* multi)
        : settings_(std::move(settings)),
          shownUrl_(maskedUrl(settings_.url)),
          outbox_(std::move(outbox)),
          runId_(makeRunId()),
          multi_(multi),
          batchLimit_(settings_.batchSize) {
        try {
            droppedOldest_ += outbox_->dropOldest(settings_.outboxLimit);
        } catch (const StoreError& e) {
            log::warning(e.what());
        }
        try {
            for (Outbox::Message& m : outbox_->pending()) queue_.push_back(std::move(m));
        } catch (const StoreError& e) {
            log::warning(e.what());
        }
        warnDroppedOldest();
        sender_ = std::thread([this] { send(); });
    }

    ~HttpSink() override { close(); }

    void write(const Report& report) override {
        Outbox::Message m;
        m.id = runId_ + "-" + std::to_string(++sequence_);
        appendJson(m.body, report, m.id);
        try {
            outbox_->add(m.id, m.body);
        } catch (const StoreError& e) {
            // Still sent during this run; only a later run could not send it again.
            if (!outboxWarned_) log::warning(e.what(), " (reports are sent from memory only)");
            outboxWarned_ = true;
        }
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(m));
        }
        wake_.notify_one();
        keepWithinLimit();
    }

    void poll() override {
        if (!handedBack_.load(std::memory_order_acquire)) return;
        {
            std::lock_guard lock(mutex_);
            settled_.swap(settledScratch_);
            warnings_.swap(warningScratch_);
            handedBack_.store(false, std::memory_order_relaxed);
        }
        for (const std::string& w : warningScratch_) log::warning(w);
        warningScratch_.clear();
        if (settledScratch_.empty()) return;
        try {
            outbox_->remove(settledScratch_);
        } catch (const StoreError& e) {
            // They stay in the outbox and go again next run; the collector drops the repeats.
            log::warning(e.what());
        }
        settledScratch_.clear();
    }

    void close() override {
        if (!sender_.joinable()) return;
        {
            std::unique_lock lock(mutex_);
            closing_ = true;
            closeDeadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(settings_.closeWaitSeconds));
            wake_.notify_all();
            done_.wait_until(lock, closeDeadline_, [this] { return senderDone_; });
            abort_.store(true);
            wake_.notify_all();
        }
        curl_multi_wakeup(multi_);
        sender_.join();
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
        handedBack_.store(true);
        poll();
        warnDroppedOldest();
    }

private:
    struct Backoff {
        double delay = 0;          // seconds of the last wait; 0 while the collector answers
        Clock::time_point next{};  // no try before this
        bool failing = false;
    };

    struct Outcome {
        long status = 0;  // 0: no answer
        std::string error;
    };

    // The sender thread: open the client, then until abort or a drained close, wait for
    // work, copy a batch, post it unlocked and settle the answer.
    void send() {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        CURL* curl = openClient(headers);
        std::string body;
        std::vector<std::string> ids;
        Backoff backoff;
        std::unique_lock lock(mutex_);
        if (!curl) handBack("analytics: the HTTP client could not start; reports wait in the outbox");
        while (curl && waitForWork(lock, backoff)) {
            takeBatch(body, ids);
            lock.unlock();
            const Outcome outcome = post(curl, body);
            lock.lock();
            switch (answerTo(outcome.status)) {
                case Answer::Delivered: settleDelivered(ids, backoff); break;
                case Answer::Refused: settleRefused(ids, outcome.status, backoff); break;
                case Answer::Retry: settleFailed(outcome, backoff); break;
            }
        }
        senderDone_ = true;
        done_.notify_all();
        lock.unlock();
        curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }

    CURL* openClient(curl_slist* headers) {
        CURL* curl = curl_easy_init();
        if (!curl) return nullptr;
        curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings_.requestTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBody);
        return curl;
    }

    // One POST on the multi handle, given up when close() aborts.
    Outcome post(CURL* curl, const std::string& body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        Outcome out;
        if (curl_multi_add_handle(multi_, curl) != CURLM_OK) {
            out.error = "the HTTP client failed";
            return out;
        }
        CURLcode result = CURLE_OK;
        bool finished = false;
        for (int running = 1; !finished;) {
            if (abort_.load()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            const CURLMcode mc = curl_multi_perform(multi_, &running);
            if (mc != CURLM_OK) {
                out.error = curl_multi_strerror(mc);
                break;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                result = msg->data.result;
                finished = true;
            }
            if (finished) break;
            if (running == 0) {
                out.error = "the HTTP client lost the transfer";
                break;
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        curl_multi_remove_handle(multi_, curl);
        if (!finished) {
            if (out.error.empty()) out.error = curl_easy_strerror(result);
            return out;
        }
        if (result != CURLE_OK) {
            out.error = curl_easy_strerror(result);
            return out;
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
        out.error = "HTTP " + std::to_string(out.status);
        return out;
    }

    void handBack(std::string warning) {
        warnings_.push_back(std::move(warning));
        handedBack_.store(true, std::memory_order_release);
    }

    // Holds the lock. False when the sender is to stop: aborted, closing with nothing left,
    // or closing with no try due before the exit.
    bool waitForWork(std::unique_lock<std::mutex>& lock, const Backoff& backoff) {
        for (;;) {
            if (abort_.load()) return false;
            if (queue_.empty()) {
                if (closing_) return false;
                wake_.wait(lock, [this] { return abort_.load() || closing_ || !queue_.empty(); });
                continue;
            }
            if (closing_ && backoff.next > closeDeadline_) return false;
            if (Clock::now() >= backoff.next) return true;
            wake_.wait_until(lock, backoff.next,
                             [&] { return abort_.load() || (closing_ && backoff.next > closeDeadline_); });
        }
    }

    // Holds the lock; copies the front of the queue into one JSON array.
    void takeBatch(std::string& body, std::vector<std::string>& ids) {
        const size_t n = std::min(queue_.size(), batchLimit_);
        body = "[";
        ids.clear();
        for (size_t i = 0; i < n; ++i) {
            if (i) body += ',';
            body += queue_[i].body;
            ids.push_back(queue_[i].id);
        }
        body += ']';
    }

    // Holds the lock. The batch was the front of the queue; the main thread may have dropped
    // some of the oldest since, so only those still in front go.
    void settle(std::vector<std::string>& ids) {
        for (std::string& id : ids) {
            if (!queue_.empty() && queue_.front().id == id) queue_.pop_front();
            settled_.push_back(std::move(id));
        }
        splitLeft_ = splitLeft_ > ids.size() ? splitLeft_ - ids.size() : 0;
        if (splitLeft_ == 0) batchLimit_ = settings_.batchSize;
        handedBack_.store(true, std::memory_order_release);
    }

    void settleDelivered(std::vector<std::string>& ids, Backoff& backoff) {
        if (backoff.failing) handBack("analytics: the collector at " + shownUrl_ + " takes reports again");
        backoff = {};
        settle(ids);
    }

    // A refused batch is halved until the report the collector refuses is alone; that one
    // is dropped, the rest go on. The collector answered, so there is no back-off.
    void settleRefused(std::vector<std::string>& ids, long status, Backoff& backoff) {
        backoff.next = {};
        if (ids.size() > 1) {
            if (splitLeft_ == 0) splitLeft_ = ids.size();
            batchLimit_ = ids.size() / 2;
            return;
        }
        handBack("analytics: the collector at " + shownUrl_ + " refused report " + ids.front() + " (HTTP " +
                 std::to_string(status) + "); it is dropped");
        splitLeft_ = 0;  // the rest goes whole again, and is split again if it holds another
        settle(ids);
    }

    void settleFailed(const Outcome& outcome, Backoff& backoff) {
        if (!backoff.failing && !abort_.load())
            handBack("analytics: cannot deliver to " + shownUrl_ + " (" + outcome.error +
                     "); reports wait in the outbox and are retried");
        backoff.failing = true;
        backoff.delay = backoff.delay == 0 ? settings_.firstRetrySeconds
                                           : std::min(backoff.delay * 2, settings_.maxRetrySeconds);
        // Once the run is closing, a failed try is its last: the rest waits for the next run.
        backoff.next = closing_ ? Clock::time_point::max()
                                : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(backoff.delay));
    }

    // Main thread: the outbox, and the queue with it, keep only the newest outboxLimit.
    void keepWithinLimit() {
        poll();  // what was settled is no longer in the outbox to count
        size_t dropped = 0, droppedFromQueue = 0;
        try {
            dropped = outbox_->dropOldest(settings_.outboxLimit);
        } catch (const StoreError& e) {
            log::warning(e.what());
        }
        {
            std::lock_guard lock(mutex_);
            for (; queue_.size() > settings_.outboxLimit; ++droppedFromQueue) queue_.pop_front();
        }
        droppedOldest_ += std::max(dropped, droppedFromQueue);
    }

    void warnDroppedOldest() {
        if (droppedOldest_ == 0) return;
        log::warning("analytics: the outbox keeps at most ", settings_.outboxLimit, " reports; the oldest ",
                     droppedOldest_, " were dropped");
        droppedOldest_ = 0;
    }

    HttpSinkSettings settings_;
    std::string shownUrl_;
    std::unique_ptr<Outbox> outbox_;  // main thread only
    std::string runId_;
    uint64_t sequence_ = 0;
    bool outboxWarned_ = false;
    size_t droppedOldest_ = 0;  // since the last line that said so

    CURLM* multi_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Outbox::Message> queue_;  // waiting, oldest first
    std::vector<std::string> settled_;   // ids the main thread is to remove
    std::vector<std::string> warnings_;
    std::atomic<bool> handedBack_{false};  // settled_ or warnings_ has something
    std::atomic<bool> abort_{false};
    bool closing_ = false;
    Clock::time_point closeDeadline_ = Clock::time_point::max();
    bool senderDone_ = false;
    size_t batchLimit_;     // sender only: the batch size, smaller while a refused one is split
    size_t splitLeft_ = 0;  // sender only: reports of the refused batch not yet settled
    std::vector<std::string> settledScratch_, warningScratch_;
    std::thread sender_;
};

}  // namespace
#endif

bool validCollectorUrl(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://")) rest = url.substr(7);
    else if (url.starts_with("https://")) rest = url.substr(8);
    else return false;
    if (rest.empty() || rest.front() == '/') return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

std::unique_ptr<Sink> makeHttpSink(std::unique_ptr<Outbox> outbox, HttpSinkSettings settings, std::string* error) {
    if (!outbox || !validCollectorUrl(settings.url)) {
        if (error) *error = "analytics: not a collector URL: " + maskedUrl(settings.url);
        return nullptr;
    }
#ifdef __EMSCRIPTEN__
    if (error) *error = kNoHttpSinkHere;
    return nullptr;
#else
    CURLcode rc = CURLE_OK;
    std::call_once(g_curlInit, [&rc] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (rc != CURLE_OK) {
        if (error) *error = std::string("analytics: cannot start the HTTP client: ") + curl_easy_strerror(rc);
        return nullptr;
    }
    if (settings.batchSize == 0) settings.batchSize = 1;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        if (error) *error = "analytics: cannot start the HTTP client";
        return nullptr;
    }
    return std::make_unique<HttpSink>(std::move(outbox), std::move(settings), multi);
#endif
}

}  // namespace convoy::analytics
