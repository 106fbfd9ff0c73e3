// JSON Lines sink: the file is opened once for appending; each report is one line, handed
// to the operating system before write() returns. The open, the first write or the close
// that fails is kept as the sink's failure, for the run to end with; later reports are dropped.
#include "platform/services/analytics_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <string>

namespace convoy::analytics {

namespace {

class FileSink final : public Sink {
public:
    explicit FileSink(std::filesystem::path path) : file_(std::fopen(path.c_str(), "ab")), path_(std::move(path)) {
        if (!file_) fail(errno);
    }
    ~FileSink() override { close(); }

    void write(const Report& report) override {
        if (!file_) return;
        line_.clear();
        appendJson(line_, report);
        line_ += '\n';
        errno = 0;
        if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() || std::fflush(file_) != 0) {
            fail(errno);
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    void close() override {
        errno = 0;
        if (file_ && std::fclose(file_) != 0) fail(errno);
        file_ = nullptr;
    }

    std::string failure() const override { return failure_; }

private:
    std::FILE* file_;
    std::filesystem::path path_;
    std::string line_;
    std::string failure_;
    void fail(int error) {
        if (failure_.empty())
            failure_ = "cannot write the analytics file " + path_.string() + ": " +
                       (error ? std::strerror(error) : "write error");
    }
};

}  // namespace

std::unique_ptr<Sink> makeFileSink(const std::filesystem::path& file) { return std::make_unique<FileSink>(file); }

}  // namespace convoy::analytics
