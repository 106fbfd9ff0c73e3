// HTTP collector sink on libcurl. The main thread owns the outbox (SQLite is touched only
// there): write() adds to it and to the send queue, poll() removes what the sender reports
// delivered. The sender thread only talks HTTP: it copies a batch from the front of the
// queue, posts it, and on a 2xx answer pops it and hands its ids back. Its warnings are
// handed back too, so every log line is written on the main thread. The browser build has
// neither libcurl nor threads: there the sink is refused with a one-line reason.
#include "platform/services/analytics_http.h"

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
    HttpSink(std::unique_ptr<Outbox> outbox, HttpSinkSettings settings)
        : settings_(std::move(settings)), outbox_(std::move(outbox)), runId_(makeRunId()) {
        try {
            for (Outbox::Message& m : outbox_->pending()) queue_.push_back(std::move(m));
        } catch (const StoreError& e) {
            log::warning(e.what());
        }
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
    }

    void poll() override {
        if (!handedBack_.load(std::memory_order_acquire)) return;
        {
            std::lock_guard lock(mutex_);
            delivered_.swap(deliveredScratch_);
            warnings_.swap(warningScratch_);
            handedBack_.store(false, std::memory_order_relaxed);
        }
        for (const std::string& w : warningScratch_) log::warning(w);
        warningScratch_.clear();
        if (deliveredScratch_.empty()) return;
        try {
            outbox_->remove(deliveredScratch_);
        } catch (const StoreError& e) {
            // They stay in the outbox and go again next run; the collector drops the repeats.
            log::warning(e.what());
        }
        deliveredScratch_.clear();
    }

    void close() override {
        if (!sender_.joinable()) return;
        {
            std::unique_lock lock(mutex_);
            closing_ = true;
            wake_.notify_all();
            const auto deadline = Clock::now() + std::chrono::duration<double>(settings_.closeWaitSeconds);
            done_.wait_until(lock, deadline, [this] { return senderDone_; });
            abort_.store(true);
            wake_.notify_all();
        }
        sender_.join();
        handedBack_.store(true);
        poll();
    }

private:
    bool post(CURL* curl, const std::string& body, long& status, std::string& error) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        const CURLcode rc = curl_easy_perform(curl);
        status = 0;
        if (rc != CURLE_OK) {
            error = curl_easy_strerror(rc);
            return false;
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) return true;
        error = "HTTP " + std::to_string(status);
        return false;
    }

    static int abortCheck(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<HttpSink*>(self)->abort_.load() ? 1 : 0;
    }

    void handBack(std::string warning) {
        warnings_.push_back(std::move(warning));
        handedBack_.store(true, std::memory_order_release);
    }

    // The sender thread: open the client, then until abort or a drained close, wait for
    // work, copy a batch, post it unlocked and settle the answer (pop or back off).
    void send() {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        CURL* curl = openClient(headers);
        std::string body, error;
        std::vector<std::string> ids;
        Backoff backoff;
        std::unique_lock lock(mutex_);
        if (!curl) handBack("analytics: the HTTP client could not start; reports wait in the outbox");
        while (curl && waitForWork(lock, backoff.delay)) {
            const size_t n = takeBatch(body, ids);
            lock.unlock();
            long status = 0;
            const bool ok = post(curl, body, status, error);
            lock.lock();
            if (ok) settleDelivered(n, ids, backoff);
            else settleFailed(error, backoff);
        }
        senderDone_ = true;
        done_.notify_all();
        lock.unlock();
        curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }

    struct Backoff {
        double delay = 0;  // seconds before the next try; 0 while the collector answers
        bool failing = false;
    };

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
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortCheck);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        return curl;
    }

    // Holds the lock. False when the sender is to stop: aborted, or closing with nothing left.
    bool waitForWork(std::unique_lock<std::mutex>& lock, double delay) {
        while (!abort_.load()) {
            if (queue_.empty()) {
                if (closing_) return false;
                wake_.wait(lock, [this] { return abort_.load() || closing_ || !queue_.empty(); });
                continue;
            }
            if (delay > 0) {
                // Closing cuts the back-off short: the last tries come quickly.
                const double wait = closing_ ? std::min(delay, 0.05) : delay;
                wake_.wait_for(lock, std::chrono::duration<double>(wait), [this] { return abort_.load(); });
                if (abort_.load()) return false;
            }
            return true;
        }
        return false;
    }

    // Holds the lock; copies the front of the queue into one JSON array.
    size_t takeBatch(std::string& body, std::vector<std::string>& ids) {
        const size_t n = std::min(queue_.size(), settings_.batchSize);
        body = "[";
        ids.clear();
        for (size_t i = 0; i < n; ++i) {
            if (i) body += ',';
            body += queue_[i].body;
            ids.push_back(queue_[i].id);
        }
        body += ']';
        return n;
    }

    void settleDelivered(size_t n, std::vector<std::string>& ids, Backoff& backoff) {
        // Only this thread pops, and write() only appends: the batch is still in front.
        for (size_t i = 0; i < n; ++i) queue_.pop_front();
        for (std::string& id : ids) delivered_.push_back(std::move(id));
        handedBack_.store(true, std::memory_order_release);
        if (backoff.failing) handBack("analytics: the collector at " + settings_.url + " takes reports again");
        backoff = {};
    }

    void settleFailed(const std::string& error, Backoff& backoff) {
        if (!backoff.failing && !abort_.load())
            handBack("analytics: cannot deliver to " + settings_.url + " (" + error +
                     "); reports wait in the outbox and are retried");
        backoff.failing = true;
        backoff.delay = backoff.delay == 0 ? settings_.firstRetrySeconds
                                           : std::min(backoff.delay * 2, settings_.maxRetrySeconds);
    }

    HttpSinkSettings settings_;
    std::unique_ptr<Outbox> outbox_;  // main thread only
    std::string runId_;
    uint64_t sequence_ = 0;
    bool outboxWarned_ = false;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Outbox::Message> queue_;         // waiting, oldest first
    std::vector<std::string> delivered_;        // ids the main thread is to remove
    std::vector<std::string> warnings_;
    std::atomic<bool> handedBack_{false};       // delivered_ or warnings_ has something
    std::atomic<bool> abort_{false};
    bool closing_ = false;
    bool senderDone_ = false;
    std::vector<std::string> deliveredScratch_, warningScratch_;
    std::thread sender_;
};

}  // namespace
#endif

bool validCollectorUrl(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://"))
        rest = url.substr(7);
    else if (url.starts_with("https://"))
        rest = url.substr(8);
    else
        return false;
    if (rest.empty() || rest.front() == '/') return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

std::unique_ptr<Sink> makeHttpSink(std::unique_ptr<Outbox> outbox, HttpSinkSettings settings, std::string* error) {
    if (!outbox || !validCollectorUrl(settings.url)) {
        if (error) *error = "analytics: not a collector URL: " + settings.url;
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
    return std::make_unique<HttpSink>(std::move(outbox), std::move(settings));
#endif
}

}  // namespace convoy::analytics
