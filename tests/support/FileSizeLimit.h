#pragma once
// A file-size limit on this process, as a full disk refuses writes: while it lives, no file
// may grow past the given number of bytes; a write that would answers EFBIG (the limit's
// signal is ignored meanwhile, so the write fails rather than the process). The limit and the
// signal's handling are restored at its end. For another process: IgnoreFileSizeSignal in the
// child before it starts its program (the handling survives the start), then LimitFileSize on
// the running program, for good.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>

namespace kvtest {

inline void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

inline bool LimitFileSize(pid_t pid, uint64_t bytes) {
    rlimit limit{};
    if (prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    return prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before_{};
    void (*handler_)(int) = nullptr;
};

}  // namespace kvtest
