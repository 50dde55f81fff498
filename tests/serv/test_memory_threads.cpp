// Buffer cache across threads: release on another thread, orphaned records,
// the thread registry beyond its first table, generations, and a many-thread
// stress run that ends with an empty registry.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "serv/memory_internal.h"
#include "zarn_serv.h"

namespace {

// Snapshot of the library's memory counters. Tests compare it with an earlier one, so what the
// process had already allocated cancels out.
struct Stat {
    int64_t bytes;
    int count;
};

Stat stat_now() {
    Stat s;
    s.bytes = zarn_serv_mem_stat(&s.count);
    return s;
}

// Runs fn on a fresh thread and waits for it to end.
void on_thread(const std::function<void()> &fn) {
    // The join comes before the return, so callers may capture locals by reference and may check
    // what the thread's end left behind.
    std::thread t(fn);
    t.join();
}

// A worker that runs the jobs it is given until told to stop, so that a
// test can act on a live thread between steps.
class Worker {
  public:
    Worker() : t_([this] { loop(); }) {}
    ~Worker() { stop(); }
    // Hands one job to the thread and blocks until it has run. job_ is both mailbox and completion
    // signal: filled here, emptied by loop() after the call. Call it before stop(), as without the
    // thread nobody would empty job_ and the wait would not end.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lk(m_);
        job_ = std::move(job);
        cv_.notify_all();
        cv_.wait(lk, [this] { return !job_; });
    }
    void stop() {
        // A second call does nothing, so a test may stop the worker early and the destructor can
        // still call stop().
        if (!t_.joinable()) return;
        {
            // The lock ends with this block. Held across the join, it would keep loop() from
            // waking to see quit_, and neither thread could go on.
            std::lock_guard<std::mutex> lk(m_);
            quit_ = true;
            cv_.notify_all();
        }
        t_.join();
    }

  private:
    void loop() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [this] { return quit_ || job_; });
            // The job is looked at before quit_, so one that is pending when the stop request
            // arrives is still run.
            if (job_) {
                // The job runs with m_ held, so it must not call run() or stop() on its own
                // worker.
                job_();
                job_ = nullptr;
                cv_.notify_all();
                continue;
            }
            if (quit_) return;
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool quit_ = false;
    // Must stay the last member: members are constructed in declaration order, and the thread
    // locks m_ and reads job_ and quit_ as soon as it starts.
    std::thread t_;
};

// Fixture that gives each test a baseline. Unused cached buffers are freed before base_ is taken;
// otherwise a later full release could drop the totals below it and the comparisons would fail.
class MemoryThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        zarn_serv_free_buffers();
        base_ = stat_now();
    }
    void TearDown() override { zarn_serv_free_buffers(); }
    Stat base_{};
};

TEST_F(MemoryThreads, ReleaseOnAnotherThreadStaysInTheOwnersRecord) {
    Worker a;
    void *p = nullptr;
    uint32_t owner = 0;
    a.run([&] {
        p = zarn_serv_allocate(1000, 64);
        owner = zarn_mm_test_own_number();
    });
    ASSERT_NE(p, nullptr);
    ASSERT_NE(owner, 0u);
    zarn_serv_deallocate(p); // on this thread
    int in_use = -1, orphan = -1;
    // find_buffer returns the number of the thread whose record holds the buffer, or 0 when no
    // record does.
    EXPECT_EQ(zarn_mm_test_find_buffer(p, &in_use, &orphan), owner);
    EXPECT_EQ(in_use, 0);
    EXPECT_EQ(orphan, 0);
    // 1000 bytes plus the alignment of 64 make 1064; the release leaves the total unchanged
    // because the buffer stays cached.
    EXPECT_EQ(stat_now().bytes - base_.bytes, 1064) << "still cached";
    void *again = nullptr;
    a.run([&] { again = zarn_serv_allocate(1000, 64); });
    EXPECT_EQ(again, p) << "the owner gets it back";
    a.run([&] { zarn_serv_deallocate(again); });
    a.stop(); // thread exit frees its unused buffers and its record
    EXPECT_EQ(zarn_mm_test_find_buffer(p, nullptr, nullptr), 0u);
    EXPECT_EQ(stat_now().bytes, base_.bytes);
    EXPECT_EQ(stat_now().count, base_.count);
}

TEST_F(MemoryThreads, OrphanIsCollectedByTheLastRelease) {
    void *held = nullptr, *loose = nullptr;
    uint32_t owner = 0;
    int records_before = zarn_mm_test_record_count();
    on_thread([&] {
        held = zarn_serv_allocate(3000, 64);
        loose = zarn_serv_allocate(500, 64);
        zarn_serv_deallocate(loose);
        owner = zarn_mm_test_own_number();
    });
    int in_use = -1, orphan = -1;
    EXPECT_EQ(zarn_mm_test_find_buffer(held, &in_use, &orphan), owner);
    EXPECT_EQ(in_use, 1);
    EXPECT_EQ(orphan, 1);
    EXPECT_EQ(zarn_mm_test_find_buffer(loose, nullptr, nullptr), 0u) << "freed at thread exit";
    // 3000 + 64 = 3064 for held; the 564 bytes of loose are gone.
    EXPECT_EQ(stat_now().bytes - base_.bytes, 3064);
    EXPECT_EQ(zarn_mm_test_record_count(), records_before + 1);
    // an orphan keeps the registry from being reset
    uint32_t gen = zarn_mm_test_generation();
    zarn_serv_free_buffers();
    EXPECT_EQ(zarn_mm_test_generation(), gen);
    memset(held, 9, 3000);
    // With its last used buffer released, the record goes too, and the count falls back to
    // records_before.
    zarn_serv_deallocate(held);
    EXPECT_EQ(zarn_mm_test_find_buffer(held, nullptr, nullptr), 0u);
    EXPECT_EQ(zarn_mm_test_record_count(), records_before);
    EXPECT_EQ(stat_now().bytes, base_.bytes);
    EXPECT_EQ(stat_now().count, base_.count);
}

TEST_F(MemoryThreads, PlainBlocksOfEndedThreadsStayCounted) {
    void *blk = nullptr;
    on_thread([&] { blk = zarn_serv_malloc(2000, 128); });
    // A plain block counts 24 bytes more than size plus alignment: 2000 + 128 + 24 = 2152. The
    // cached buffers above show no such extra.
    EXPECT_EQ(stat_now().bytes - base_.bytes, 2000 + 128 + 24);
    EXPECT_EQ(stat_now().count - base_.count, 1);
    zarn_serv_free(blk); // freed by another thread than the one that allocated it
    EXPECT_EQ(stat_now().bytes, base_.bytes);
    EXPECT_EQ(stat_now().count, base_.count);
}

TEST_F(MemoryThreads, FullReleaseResetsTheRegistry) {
    void *p = zarn_serv_allocate(100, 64);
    zarn_serv_deallocate(p);
    on_thread([] { zarn_serv_deallocate(zarn_serv_allocate(100, 64)); });
    ASSERT_GE(zarn_mm_test_thread_numbers(), 2u);
    uint32_t gen = zarn_mm_test_generation();
    zarn_serv_free_buffers();
    EXPECT_EQ(zarn_mm_test_thread_numbers(), 0u);
    EXPECT_EQ(zarn_mm_test_generation(), gen + 1);
    EXPECT_EQ(zarn_mm_test_own_number(), 0u) << "the old number is stale";
    // The first allocation after a reset registers this thread anew; its old number belonged to
    // the previous generation.
    void *q = zarn_serv_allocate(100, 64);
    EXPECT_EQ(zarn_mm_test_own_number(), 1u) << "numbering starts again";
    zarn_serv_deallocate(q);
    // a held buffer keeps the registry
    void *h = zarn_serv_allocate(100, 64);
    zarn_serv_free_buffers();
    EXPECT_EQ(zarn_mm_test_generation(), gen + 1);
    EXPECT_EQ(zarn_mm_test_own_number(), 1u);
    zarn_serv_deallocate(h);
}

TEST_F(MemoryThreads, NumbersBeyondTheFirstTable) {
    // 1100 short-lived threads one after another; every 100th leaves a
    // buffer behind (an orphan), so thread numbers are not reused.
    const int kThreads = 1100;
    std::vector<std::pair<void *, uint32_t>> orphans;
    uint32_t first = 0, last = 0;
    for (int i = 0; i < kThreads; ++i) {
        void *kept = nullptr;
        uint32_t n = 0;
        on_thread([&] {
            void *a = zarn_serv_allocate(256, 64);
            void *b = zarn_serv_allocate(256, 64);
            memset(a, 1, 256);
            memset(b, 2, 256);
            zarn_serv_deallocate(a);
            // True for i = 99, 199, ..., 1099, which gives 11 orphans.
            if (i % 100 == 99)
                kept = b;
            else
                zarn_serv_deallocate(b);
            n = zarn_mm_test_own_number();
        });
        if (i == 0) first = n;
        last = n;
        if (kept) orphans.emplace_back(kept, n);
    }
    EXPECT_EQ(last - first, (uint32_t)kThreads - 1);
    ASSERT_GT(last, 1024u);
    int beyond = 0;
    for (auto &o : orphans) {
        int in_use = 0, orphan = 0;
        EXPECT_EQ(zarn_mm_test_find_buffer(o.first, &in_use, &orphan), o.second);
        EXPECT_EQ(orphan, 1);
        // If the first thread got number 1, the orphans are 100, 200, ..., 1100, and the last one
        // alone is above 1024.
        if (o.second > 1024) ++beyond;
    }
    EXPECT_GT(beyond, 0);
    // a live thread numbered above 1024: cross-thread release stays cached
    Worker w;
    void *p = nullptr;
    uint32_t wn = 0;
    w.run([&] {
        p = zarn_serv_allocate(5000, 256);
        wn = zarn_mm_test_own_number();
    });
    EXPECT_GT(wn, 1024u);
    zarn_serv_deallocate(p);
    int in_use = -1;
    EXPECT_EQ(zarn_mm_test_find_buffer(p, &in_use, nullptr), wn);
    EXPECT_EQ(in_use, 0);
    void *again = nullptr;
    w.run([&] {
        again = zarn_serv_allocate(5000, 256);
        zarn_serv_deallocate(again);
    });
    EXPECT_EQ(again, p);
    w.stop();
    for (auto &o : orphans) zarn_serv_deallocate(o.first);
    // This thread may have a record of its own; a nonzero own number accounts for one.
    EXPECT_EQ(zarn_mm_test_record_count(), 0 + (zarn_mm_test_own_number() ? 1 : 0));
    EXPECT_EQ(stat_now().bytes, base_.bytes);
    EXPECT_EQ(stat_now().count, base_.count);
    uint32_t gen = zarn_mm_test_generation();
    zarn_serv_free_buffers();
    EXPECT_EQ(zarn_mm_test_generation(), gen + 1);
    EXPECT_EQ(zarn_mm_test_thread_numbers(), 0u);
}

// Many threads allocate, write, check and release buffers of a few sizes,
// hand some to other threads to release, and end while still holding some.
TEST_F(MemoryThreads, StressManyThreads) {
    const int kThreads = 64, kIters = 3000;
    // The random picks below use rng() % 6 for sizes and rng() % 4 for aligns, so the array
    // lengths and those divisors must change together.
    const size_t sizes[] = {64, 1000, 4096, 10000, 70000, 3};
    const int aligns[] = {64, 128, 4096, 32};
    std::mutex qm;
    // Buffers on their way to another thread, with size and fill byte so that the receiver can
    // check the content. Guarded by qm while the threads run.
    std::vector<std::pair<unsigned char *, std::pair<size_t, unsigned char>>> handoff;
    std::atomic<int> bad{0};
    auto fill = [](unsigned char *p, size_t n, unsigned char v) { memset(p, v, n); };
    // Samples every 61st byte and then the last one. For n = 64 that is p[0], p[61] and p[63]; n
    // must not be 0 because of p[n - 1].
    auto check = [&](unsigned char *p, size_t n, unsigned char v) {
        for (size_t i = 0; i < n; i += 61)
            if (p[i] != v) {
                bad.fetch_add(1);
                return;
            }
        if (p[n - 1] != v) bad.fetch_add(1);
    };
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t) {
        ts.emplace_back([&, t] {
            std::mt19937 rng(1234 + t);
            struct Held {
                unsigned char *p;
                size_t n;
                unsigned char v;
            };
            std::vector<Held> held;
            for (int it = 0; it < kIters; ++it) {
                // 0 to 4 allocate, 5 to 7 release one at random, 8 hands over, 9 takes over. With
                // 7 buffers held, 0 to 4 fall through to a release; with none held, 5 to 9 do
                // nothing.
                int action = rng() % 10;
                if (action < 5 && held.size() < 7) {
                    size_t n = sizes[rng() % 6];
                    int al = aligns[rng() % 4];
                    unsigned char *p = static_cast<unsigned char *>(zarn_serv_allocate(n, al));
                    if (!p) {
                        bad.fetch_add(1);
                        continue;
                    }
                    // An alignment of 32 is still expected to give a multiple of 64.
                    if ((uintptr_t)p % (al < 64 ? 64 : al)) bad.fetch_add(1);
                    // The cast keeps the value modulo 256: t = 2, it = 300 gives 314, stored as
                    // 58. Neighbouring threads and iterations get different bytes, so overlapping
                    // buffers are likely to show.
                    unsigned char v = (unsigned char)(t * 7 + it);
                    fill(p, n, v);
                    held.push_back({p, n, v});
                } else if (action < 8 && !held.empty()) {
                    size_t k = rng() % held.size();
                    check(held[k].p, held[k].n, held[k].v);
                    zarn_serv_deallocate(held[k].p);
                    held.erase(held.begin() + k);
                } else if (!held.empty()) {
                    // hand over to another thread, or take one from the queue
                    std::lock_guard<std::mutex> lk(qm);
                    if (action == 8) {
                        handoff.push_back({held.back().p, {held.back().n, held.back().v}});
                        held.pop_back();
                    } else if (!handoff.empty()) {
                        auto h = handoff.back();
                        handoff.pop_back();
                        check(h.first, h.second.first, h.second.second);
                        zarn_serv_deallocate(h.first);
                    }
                }
                if (it % 97 == 0) {
                    int n;
                    zarn_serv_mem_stat(&n); // exclusive operations in the mix
                }
                // Held buffers must survive this call, since check() still reads their bytes
                // later.
                if (it % 151 == 0) zarn_serv_thread_free_buffers();
            }
            // end with buffers still held: they become orphans or go to others
            std::lock_guard<std::mutex> lk(qm);
            for (Held &h : held) handoff.push_back({h.p, {h.n, h.v}});
        });
    }
    for (auto &t : ts) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(stat_now().bytes, base_.bytes);
    // The threads are joined, so handoff needs no lock here.
    for (auto &h : handoff) {
        check(h.first, h.second.first, h.second.second);
        zarn_serv_deallocate(h.first);
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(stat_now().bytes, base_.bytes) << "every orphan collected, every block freed";
    EXPECT_EQ(stat_now().count, base_.count);
    uint32_t gen = zarn_mm_test_generation();
    zarn_serv_free_buffers();
    EXPECT_EQ(zarn_mm_test_generation(), gen + 1);
    EXPECT_EQ(zarn_mm_test_thread_numbers(), 0u);
    EXPECT_EQ(zarn_mm_test_record_count(), 0);
}

// Threads racing full releases and thread exits against their own work.
TEST_F(MemoryThreads, ResetsWhileThreadsWork) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 16; ++t)
        ts.emplace_back([&, t] {
            int i = 0;
            while (!stop.load()) {
                // Sizes cycle through 100, 1100, 2100, 3100 and 4100; i = 7 gives 2100.
                void *p = zarn_serv_allocate(100 + (i % 5) * 1000, 64);
                if (!p)
                    bad.fetch_add(1);
                else {
                    memset(p, t, 100);
                    zarn_serv_deallocate(p);
                }
                if (++i % 50 == 0) {
                    on_thread([] { zarn_serv_deallocate(zarn_serv_allocate(200, 64)); });
                }
            }
        });
    // Each round asks for a full release while other threads may hold a buffer; those buffers must
    // stay writable whether or not a reset takes place.
    for (int r = 0; r < 200; ++r) {
        zarn_serv_free_buffers();
        std::this_thread::yield();
    }
    stop.store(true);
    // Joined before the totals are compared, as running threads would still change them.
    for (auto &t : ts) t.join();
    EXPECT_EQ(bad.load(), 0);
    zarn_serv_free_buffers();
    EXPECT_EQ(stat_now().bytes, base_.bytes);
    EXPECT_EQ(stat_now().count, base_.count);
}

} // namespace
